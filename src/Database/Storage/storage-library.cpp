/*
 * Asks the document for its folder at each call, so a folder that changes is followed at once.
 */
#include "Database/Storage/storage-library.h"

VqStorageLibrary::VqStorageLibrary(std::weak_ptr<VqStorageDocument> library)
    : m_library(std::move(library))
{ }

std::optional<QUrl> VqStorageLibrary::url() const
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    return library ? library->fileURL() : std::nullopt;
}
