#pragma once

#include <cstdint>

namespace platform {

// Versions of record states, one process-wide sequence: a store row keeps the version of the
// state last written (Z_OPT), a context's changed record gets a new one with every change.
// Two states with the same version are the same state, so a save detects a conflict by
// comparing the version its snapshot came from with the current one. Opening a store raises
// the sequence past every version in the file, so versions never repeat across runs.
std::int64_t nextStoreStamp();
void raiseStoreStamp(std::int64_t atLeast);

} // namespace platform
