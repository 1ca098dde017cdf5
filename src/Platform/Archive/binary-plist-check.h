#pragma once

#include "Platform/Archive/property-list.h"

namespace platform {

// Checks the structure of a binary property list before the parser sees it: the trailer, the
// offset table, every object's extent and reference, no reference cycles, and the nesting depth
// and object count within the limits. The parser recurses and trusts the file; this walk is
// iterative and linear in the file's size. Throws ArchiveError.
void checkBinaryPropertyList(const QByteArray &data, const PropertyListLimits &limits);

} // namespace platform
