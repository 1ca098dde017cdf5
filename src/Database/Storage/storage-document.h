#pragma once

#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

class VqAssetCache;
class VqDuplicateFiles;
class VqStorage;
class VqSyncEngine;
class VqSyncPresenter;

// The library-location temporary folder once made, and the lock that guards it.
struct VqTmpFolderState
{
    std::mutex lock;
    std::optional<QUrl> cachedUrl;
};

// The open library document as its storage and assets see it; the library document implements
// it. The storage holds it weakly, so a closed library makes its storage unavailable. The parts
// that an implementation does not have answer none, which their users treat as a library that
// cannot be read or written.
class VqStorageDocument
{
public:
    virtual ~VqStorageDocument() = default;

    // The library folder, or none.
    virtual std::optional<QUrl> fileURL() const = 0;
    // The library's folder presenter, or none once it is gone.
    virtual std::shared_ptr<VqSyncPresenter> presenter() const = 0;

    // The library's storage, or none before it is read or after it closed.
    virtual std::shared_ptr<VqStorage> storage() const { return {}; }
    // The bytes of assets stored while the library is open.
    virtual VqAssetCache *assetCache() const { return nullptr; }
    // The library's sync engine, or none.
    virtual std::shared_ptr<VqSyncEngine> sync() const { return {}; }
    // Which document holds each stored file, kept current by sync.
    virtual VqDuplicateFiles *duplicatesCache() const { return nullptr; }
    virtual VqTmpFolderState *tmpFolderState() const { return nullptr; }
};
