// The library's sync actions: the window-active trigger, the menu's sync and full rebuild,
// and reopening a library with its local data deleted.
#include "Database/Storage/info-file.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QDir>

void QKFolvaraLibrary::requestSync(const QString &trigger, const QString &reason)
{
    vqLog().debug(QStringLiteral("#lib #sync %1.%2 sync trigger %3")
                      .arg(QString::number(m_libInstanceCount), m_uid, trigger));
    if (m_sync)
        m_sync->triggerSyncImmediate(reason);
}

void QKFolvaraLibrary::triggerSyncWindowActive()
{
    // The opening asks for the first sync itself; only later activations sync.
    if (++m_windowActiveCount <= 1)
        return;
    if (!platform::UserDefaults::standard().boolValue(DefaultsKey::syncIgnoreWindowActive))
        requestSync(QStringLiteral("window active"), QStringLiteral("Window active"));
}

void QKFolvaraLibrary::doSync()
{
    if (libraryState() == LibraryState::ready)
        requestSync(QStringLiteral("manually"), QStringLiteral("Manual forced trigger"));
}

void QKFolvaraLibrary::doSyncFull()
{
    const std::optional<QUrl> url = fileURL();
    if (libraryState() != LibraryState::ready || !url)
        return;
    // Reopened once this object is gone (its destructor), so the new opening never meets it.
    m_reopenLibraryAt = url;
    close();
}

void QKFolvaraLibrary::openFolvaraLibrary(const QUrl &url, bool force)
{
    if (force) {
        if (const std::optional<SyncInfoFile> info = readInfoFile(url)) {
            try {
                QDir local(localLocationFolderUrl(info->workspaceId, url).toLocalFile());
                if (local.exists() && !local.removeRecursively())
                    vqLog().error(QStringLiteral("Error removing database: ") + local.path());
            } catch (const std::exception &error) {
                vqLog().error(QStringLiteral("Error removing database: ")
                              + QString::fromUtf8(error.what()));
            }
        } else {
            vqLog().error(QStringLiteral("Could not read info file from ") + url.toString());
        }
    }
    if (const auto ui = libraryUserInterface().get())
        ui->openLibraryAt(url);
}
