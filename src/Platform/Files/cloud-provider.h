#pragma once

#include <QList>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Whether a file in a cloud-drive folder has arrived on this machine.
enum class CloudDownloadStatus { notDownloaded, downloaded, current };

struct CloudItemStatus
{
    std::optional<CloudDownloadStatus> status {}; // none: the file is not in a cloud drive
    std::optional<bool> downloading {};
};

// What the cloud drive and its file versioning tell about an item. A conflict version is a
// copy of the item that the sync client kept when two machines changed it at once; it can be
// read at its own URL. Errors are platform::FileError.
class CloudProvider
{
public:
    virtual ~CloudProvider() = default;

    virtual CloudItemStatus downloadStatus(const QUrl &url) const = 0;
    virtual void startDownloading(const QUrl &url) = 0;

    // The URL of the item's current version; none when there is no item.
    virtual std::optional<QUrl> currentVersionOfItem(const QUrl &url) const = 0;
    // The conflict versions not yet resolved, oldest first; none when they cannot be had.
    virtual std::optional<QList<QUrl>> unresolvedConflictVersionsOfItem(const QUrl &url) const = 0;
    virtual void setResolved(const QUrl &version) = 0;
    // Removes the item's resolved conflict versions; unresolved ones are kept, so that a
    // version whose files could not all be taken over is not lost.
    virtual void removeOtherVersionsOfItem(const QUrl &url) = 0;

    // The provider of this process; the Linux one unless replaced (by tests).
    static std::shared_ptr<CloudProvider> shared();
    static void setShared(std::shared_ptr<CloudProvider> provider);
};

// Linux sync clients download whole folders, so every file that exists is current. Their
// conflict copies lie beside the item under a name that marks them:
//   Syncthing  "name.sync-conflict-20240131-235959-ABCDEF1.ext"
//   Nextcloud  "name (conflicted copy 2024-01-31 235959).ext"
//   Dropbox    "name (Anna's conflicted copy 2024-01-31).ext"
class LinuxCloudProvider : public CloudProvider
{
public:
    CloudItemStatus downloadStatus(const QUrl &url) const override;
    void startDownloading(const QUrl &url) override;
    std::optional<QUrl> currentVersionOfItem(const QUrl &url) const override;
    std::optional<QList<QUrl>> unresolvedConflictVersionsOfItem(const QUrl &url) const override;
    void setResolved(const QUrl &version) override;
    void removeOtherVersionsOfItem(const QUrl &url) override;

    // Whether `candidate` is the name of a conflict copy of an item named `name`.
    static bool isConflictCopyName(const QString &candidate, const QString &name);

private:
    mutable std::mutex m_lock;
    QList<QUrl> m_resolved;
};

} // namespace platform
