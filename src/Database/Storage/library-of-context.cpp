/*
 * Stores a weak library reference in a context's user info and finds it again by walking from a
 * context up through its parents.
 */
#include "Database/Storage/library-of-context.h"

#include "Platform/Store/managed-object-context.h"

#include <any>

namespace {

const QString libraryKey = QStringLiteral("vqLibrary");

} // namespace

void vqSetLibraryOfContext(platform::ManagedObjectContext &context,
                           std::weak_ptr<VqStorageDocument> library)
{
    context.setUserInfoValue(libraryKey, std::move(library));
}

std::shared_ptr<VqStorageDocument> vqLibraryOfContext(const platform::ManagedObjectContext *context)
{
    std::shared_ptr<platform::ManagedObjectContext> parent;
    while (context) {
        const std::any value = context->userInfoValue(libraryKey);
        // The nearest mark ends the search even when its library is gone; a marked parent further
        // up is not tried.
        if (const auto *library = std::any_cast<std::weak_ptr<VqStorageDocument>>(&value))
            return library->lock();
        parent = context->parentContext();
        context = parent.get();
    }
    return {};
}
