#pragma once

#include "Database/Storage/storage-document.h"

#include <memory>

namespace platform {
class ManagedObjectContext;
}

// Which library a database context belongs to. The library marks its main context; private
// contexts find it through their parents. A record's files are always looked up in its own
// library, never in whichever library happens to be current.

// Marks the context (held weakly, so the context does not keep a closed library alive).
void vqSetLibraryOfContext(platform::ManagedObjectContext &context,
                           std::weak_ptr<VqStorageDocument> library);
// The library of the context or of its nearest marked parent; none for no context, an
// unmarked chain or a library that is gone.
std::shared_ptr<VqStorageDocument>
vqLibraryOfContext(const platform::ManagedObjectContext *context);
