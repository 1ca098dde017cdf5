/*
 * Derives where a library location's local state lives, and creates, encodes and writes its sync
 * status. The workspace id and library URL become a hashed folder name, which is joined to the
 * private data folder and then to a file name. A status goes from newSyncStatus through
 * encodeSyncStatus to an atomic write. Path derivation throws on a URL it cannot hash, while
 * encoding and writing log the failure and return nothing or false.
 */
#include "Database/Sync/sync-state-files.h"

#include "Libs/Extensions/files.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Crypto/sha.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/QebKit/qeb-file-manager.h"

#include <QDateTime>

namespace {

QUrl privateFolder(const QString &name)
{
    return subfolderUrl(
        platform::QebFileManager::defaultManager().qkPrivateApplicationSupportFolder(), name);
}

QUrl locationFile(const QString &workspaceId, const QUrl &libraryUrl, const QString &fileName)
{
    // Resolving replaces whatever follows the last "/", so the folder URL must end in one:
    // "/data/x/" gives "/data/x/f", but "/data/x" would give "/data/f".
    return localLocationFolderUrl(workspaceId, libraryUrl).resolved(QUrl(fileName));
}

} // namespace

QUrl subfolderUrl(const QUrl &folder, const QString &name)
{
    QUrl result = folder;
    QString path = result.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    result.setPath(path + name + QLatin1Char('/'));
    return result;
}

QUrl localLocationFolderUrl(const QString &workspaceId, const QUrl &libraryUrl)
{
    return subfolderUrl(localDataFolderUrl(), localWorkspaceHash(workspaceId, libraryUrl));
}

QString syncStatusFileName()
{
    return QStringLiteral("status-%1.json").arg(syncDatabaseVersion);
}

QString syncDatabaseFileName()
{
    return QStringLiteral("database-%1.sqlite").arg(syncDatabaseVersion);
}

QString syncUnwrittenFileName()
{
    // Carries no version, unlike the two names above, so the file is still found after
    // syncDatabaseVersion changes.
    return QStringLiteral("unwritten-changes.jsonl");
}

const QUrl &localDataFolderUrl()
{
    static const QUrl folder = privateFolder(QStringLiteral("data"));
    return folder;
}

const QUrl &localTmpFolderUrl()
{
    static const QUrl folder = privateFolder(QStringLiteral("tmp"));
    return folder;
}

QString localWorkspaceHash(const QString &workspaceId, const QUrl &libraryUrl)
{
    // The text is hashed as it stands: the same folder with and without a trailing "/" gives two
    // locations.
    const QString text = libraryUrl.toString(QUrl::FullyEncoded);
    // Checked first because toUtf8 replaces an unpaired surrogate instead of failing, which could
    // give different URLs the same hash.
    if (!text.isValidUtf16()) {
        const QString message = QStringLiteral("Could not create location hash");
        vqLog().error(message);
        throw VqThrowException(message);
    }
    return workspaceId + QLatin1Char('.') + vqBase32Encode(platform::crypto::sha256(text.toUtf8()));
}

QUrl localDatabaseUrl(const QString &workspaceId, const QUrl &libraryUrl)
{
    return locationFile(workspaceId, libraryUrl, syncDatabaseFileName());
}

SyncStatus newSyncStatus(const QUrl &libraryUrl, qint64 apiVersion)
{
    // initialSyncComplete stays absent, which needsRebuild takes as false, so a status saved
    // before it is set leads to another rebuild.
    return {.apiVersion = apiVersion,
            .clientToDeviceId = QMap<QString, QString>(),
            .databaseVersion = syncDatabaseVersion,
            .lastSync = QDateTime::currentSecsSinceEpoch(),
            .libraryUrl = libraryUrl.toString(QUrl::FullyEncoded),
            .localAssetIndex = 0,
            .localClientId = vqUUID(),
            .localIndex = 0};
}

std::optional<QByteArray> encodeSyncStatus(const SyncStatus &status)
{
    SyncStatus stamped = status;
    stamped.lastSync = QDateTime::currentSecsSinceEpoch();
    try {
        return vqJSONEncodePretty(syncStatusJson(stamped));
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("Error encoding SyncStatus: ")
                      + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

bool writeSyncStatusData(const QUrl &url, const QByteArray &statusData)
{
    try {
        // Inside the try, so a folder that cannot be made also ends in false.
        vqEnsureFolderForFile(url);
        platform::writeFileAtomically(url.toLocalFile(), statusData);
        return true;
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Error writing file ") + url.toString()
                        + QStringLiteral("\nError: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

bool writeSyncStatus(const QUrl &url, const SyncStatus &status)
{
    const std::optional<QByteArray> data = encodeSyncStatus(status);
    if (!data) {
        // The error logged by encodeSyncStatus has no path; this adds which file was left
        // untouched.
        vqLog().warning(QStringLiteral("The sync status was not written to ") + url.toString());
        return false;
    }
    return writeSyncStatusData(url, *data);
}
