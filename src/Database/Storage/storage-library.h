#pragma once

#include "Database/Storage/storage-document.h"
#include "Database/Storage/storage.h"

// A storage whose folder is that of an open library document, held weakly: once the library
// is gone, url() is nothing.
class VqStorageLibrary : public VqStorage
{
public:
    explicit VqStorageLibrary(std::weak_ptr<VqStorageDocument> library);

    std::optional<QUrl> url() const override;

    std::shared_ptr<VqStorageDocument> library() const { return m_library.lock(); }
    void setLibrary(std::weak_ptr<VqStorageDocument> library) { m_library = std::move(library); }

private:
    std::weak_ptr<VqStorageDocument> m_library;
};
