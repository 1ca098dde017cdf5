// Loading the per-machine status of a library location, and deciding the rebuild.
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/unwritten-journal.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QFile>
#include <exception>

namespace {

// The checksum that the status's previous hash must have: that of this client's last
// transaction as stored, or of the info file before the first.
std::optional<QString> expectedPreviousHash(const SyncStatus &status, VqStorage *storage)
{
    if (!storage)
        return std::nullopt;
    try {
        if (status.localIndex == 0)
            return storage->checksum({QStringLiteral("info.json")});
        const auto stored = storage->readTransaction(status.localClientId, status.localIndex - 1);
        if (!stored)
            return std::nullopt;
        return stored->checksum;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The reason to rebuild a database whose status was read, or nothing to keep it.
bool needsRebuild(const SyncStatus &status, bool forceRebuild, bool databaseExists,
                  VqStorage *storage)
{
    bool rebuild = forceRebuild;
    if (status.databaseVersion != syncDatabaseVersion) {
        vqLog().info(QStringLiteral("#sync Database format changed from %1 to %2")
                         .arg(status.databaseVersion)
                         .arg(syncDatabaseVersion));
        rebuild = true;
    }
    if (!databaseExists) {
        vqLog().info(QStringLiteral("#sync Database does not exist, creating"));
        rebuild = true;
    }
    if (!status.initialSyncComplete.value_or(false)) {
        vqLog().info(QStringLiteral("#sync Initial sync not completed, rebuilding"));
        return true;
    }
    if (rebuild)
        return true;
    if (!status.localPreviousHash)
        return false;
    const std::optional<QString> expected = expectedPreviousHash(status, storage);
    if (expected == status.localPreviousHash)
        return false;
    vqLog().info(
        QStringLiteral("#sync Library checksum mismatch: stored=%1, expected=%2 - rebuilding")
            .arg(*status.localPreviousHash, expected.value_or(QStringLiteral("nil"))));
    return true;
}

} // namespace

std::optional<SyncStatus> VqSyncManager::readSyncStatus(const QUrl &url)
{
    try {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return syncStatusFromData(file.readAll());
    } catch (const std::exception &error) {
        vqLog().info(QStringLiteral("status.json not created yet at %1 Error: %2")
                         .arg(url.toString(), QString::fromUtf8(error.what())));
        return std::nullopt;
    }
}

VqSyncManager::LoadedStatus VqSyncManager::loadOrCreateStatus(const QUrl &statusFileUrl,
                                                              const QUrl &localStorageUrl,
                                                              const QUrl &libraryUrl,
                                                              const QString &workspaceId,
                                                              bool forceRebuild, VqStorage *storage)
{
    const QString databasePath = localDatabaseUrl(workspaceId, libraryUrl).toLocalFile();
    const bool databaseExists = QFile::exists(databasePath);
    const std::optional<SyncStatus> status = readSyncStatus(statusFileUrl);
    const QString unwrittenPath
        = localStorageUrl.resolved(QUrl(syncUnwrittenFileName())).toLocalFile();

    bool rebuild = true;
    // Without a status the last session ended without its close: its saves whose
    // transactions were still queued are in the unwritten-changes file. With one, the status
    // holds what the close could not write, and the file is spent.
    std::optional<VqUnwrittenJournal::Contents> ended;
    if (!status) {
        ended = VqUnwrittenJournal::unstored(unwrittenPath, storage);
        if (databaseExists) {
            vqLog().info(QStringLiteral(
                "status file missing but database exists - removing database to rebuild"));
            QFile::remove(databasePath);
        }
    } else {
        rebuild = needsRebuild(*status, forceRebuild, databaseExists, storage);
        QFile::remove(statusFileUrl.toLocalFile());
        QFile::remove(unwrittenPath);
        if (!rebuild)
            return {*status, false};
    }

    vqLog().user(QStringLiteral("Rebuilding sync database"));
    vqLog().info(QStringLiteral("Force rebuild"));
    QDir(localStorageUrl.toLocalFile()).removeRecursively();
    qint64 apiVersion = 5;
    if (storage) {
        try {
            apiVersion = storage->readStorageInfoFile().apiVersion;
        } catch (const std::exception &) { }
    }
    SyncStatus fresh = newSyncStatus(libraryUrl, apiVersion);
    // Saved changes that never reached the log are not the old database's to lose.
    if (status)
        fresh.unwrittenTransactions = status->unwrittenTransactions;
    return {std::move(fresh), true, std::move(ended)};
}
