#pragma once

#include <memory>
#include <plist/plist.h>

namespace platform {

// Owns a libplist tree.
struct PlistNodeDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistNodeDeleter>;

} // namespace platform
