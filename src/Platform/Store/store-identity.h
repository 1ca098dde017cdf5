#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// Every store identifier (kept in the store's file) met in this process gets a serial number
// for the object ids of that store; the serial maps back to the identifier for the text form
// of ids. A file opened again gets its old serial, so its ids stay valid; another file never
// gets the serial of one before it.
std::uint32_t registerStoreIdentifier(const QString &identifier);
// The identifier of a serial; "unassigned" for serial 0 (records inserted while no store was
// attached).
QString storeIdentifierForSerial(std::uint32_t serial);

} // namespace platform
