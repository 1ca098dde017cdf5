#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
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

// What lets the integrity check remove the asset files that an interrupted run of this machine
// left behind, named by no record: only files of this machine's own clients (its current one,
// and the one of an interrupted run whose local database was rebuilt under a new id; no other
// process writes there while this one has the library open), last written before this opening
// (so no work of this run can still be about to name them), and named by no record of the
// local database either (a change whose transaction is not written yet).
struct VqLeftoverAssets
{
    QStringList clientIds;
    QDateTime openedAt;
    // Whether a record of the local database names the asset; called from the check's thread.
    std::function<bool(const QString &clientId, qint64 number)> isNamedLocally;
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
    // None where the check must leave every file alone.
    virtual std::optional<VqLeftoverAssets> leftoverAssets() const { return std::nullopt; }

    // True once the library has begun to close: long work (a sync round) stops at its next
    // step. Any thread; read under the library's state lock.
    virtual bool isClosing() const { return false; }
    // Clears the document's edited mark after remote changes, which are no edit of the user.
    // Called on the main thread.
    virtual void clearEditedMark() { }
};
