#pragma once

#include <QString>

#include <cstdint>

namespace platform {

// Every store opened in this process gets a serial number for its object ids; the serial maps
// to the store's lasting identifier (kept in the file) for the text form of ids. Serials are
// never reused, so an id of a removed store can never name a record of another one.
std::uint32_t registerStoreIdentifier(const QString &identifier);
// The identifier of a serial; "unassigned" for serial 0 (records inserted while no store was
// attached).
QString storeIdentifierForSerial(std::uint32_t serial);

} // namespace platform
