/*
 * Checks how sync state is named, placed, filled, encoded and written to disk. The naming tests
 * build the expected paths and hash by hand and compare them with what the helpers return for one
 * shared library URL. The status tests start from newSyncStatus, change a field or two, then go
 * through the encoder or the file writer and decode the result with syncStatusFromData. The write
 * tests use temporary folders.
 */
#include "Database/Sync/sync-state-files.h"
#include "Libs/Extensions/uid.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The space is deliberate: the hash input and the stored libraryUrl are both expected in encoded
// form, with %20.
const QUrl library = QUrl(QStringLiteral("file:///home/a/My Library.folvara"));

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QUrl &url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SyncStateFolders, LiveInTheApplicationsPrivateFolder)
{
    const QString base
        = platform::QebFileManager::defaultManager().qkPrivateApplicationSupportFolder().path();
    EXPECT_EQ(QDir::cleanPath(localDataFolderUrl().path()), QDir::cleanPath(base + "/data"));
    EXPECT_EQ(QDir::cleanPath(localTmpFolderUrl().path()), QDir::cleanPath(base + "/tmp"));
    // The slash matters because QUrl::resolved replaces the last path segment: without it,
    // resolving "W1.x/f" would drop "data" from the result.
    EXPECT_TRUE(localDataFolderUrl().path().endsWith(QLatin1Char('/')));
    EXPECT_EQ(syncStatusFileName(), QStringLiteral("status-18.json"));
    EXPECT_EQ(syncDatabaseFileName(), QStringLiteral("database-18.sqlite"));
}

TEST(LocalWorkspaceHash, IsWorkspaceIdDotAndBase32OfTheUrlHash)
{
    const QString name = localWorkspaceHash(QStringLiteral("W1"), library);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("file:///home/a/My%20Library.folvara"), QCryptographicHash::Sha256);
    EXPECT_EQ(name, QStringLiteral("W1.") + vqBase32Encode(digest));
    // SHA-256 gives 256 bits, and at 5 bits a character that takes 52 characters (51.2 rounded
    // up). The alphabet has no i, l, o or s.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^W1\\.[0-9a-hjkmnp-rt-z]{52}$")).match(name).hasMatch());

    // The hash covers the whole URL text, so another parent folder or just a trailing slash gives
    // a different name, while the workspace prefix stays.
    const QString moved = localWorkspaceHash(
        QStringLiteral("W1"), QUrl(QStringLiteral("file:///home/b/My Library.folvara")));
    const QString slashed = localWorkspaceHash(
        QStringLiteral("W1"), QUrl(QStringLiteral("file:///home/a/My Library.folvara/")));
    EXPECT_NE(moved, name);
    EXPECT_NE(slashed, name);
    EXPECT_TRUE(moved.startsWith(QStringLiteral("W1.")));
}

TEST(LocalDatabaseUrl, IsInTheLocationFolder)
{
    const QUrl url = localDatabaseUrl(QStringLiteral("W1"), library);
    EXPECT_EQ(url,
              localDataFolderUrl().resolved(QUrl(localWorkspaceHash(QStringLiteral("W1"), library)
                                                 + QStringLiteral("/database-18.sqlite"))));
    EXPECT_TRUE(url.isLocalFile());
}

TEST(NewSyncStatus, GivesANewClientAndEmptyState)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const SyncStatus status = newSyncStatus(library, 4);
    EXPECT_EQ(status.apiVersion, 4);
    EXPECT_EQ(status.databaseVersion, 18);
    EXPECT_EQ(status.libraryUrl, QStringLiteral("file:///home/a/My%20Library.folvara"));
    EXPECT_EQ(status.localClientId.size(), 26);
    EXPECT_NE(status.localClientId, newSyncStatus(library, 4).localClientId);
    // Only a lower bound is checked, so the test still passes if the clock moves to the next
    // second during the call.
    EXPECT_GE(status.lastSync, before);
    EXPECT_EQ(status.clientToDeviceId, (QMap<QString, QString>()));
    EXPECT_TRUE(status.pendingChanges.isEmpty());
    EXPECT_TRUE(status.remoteClientIndex.isEmpty());
    EXPECT_EQ(status.localIndex, 0);
    EXPECT_EQ(status.localAssetIndex, 0);
    EXPECT_FALSE(status.entryTransactionHistory || status.initialSyncComplete
                 || status.localPreviousHash || status.remoteClientHash);
}

TEST(EncodeSyncStatus, WritesSortedPrettyKeysAndStampsOnlyTheCopy)
{
    SyncStatus status = newSyncStatus(library, 5);
    // A value far in the past tells the two apart: the caller's struct must still hold 1, while
    // the encoded copy carries the current time.
    status.lastSync = 1;
    const QByteArray data = *encodeSyncStatus(status);
    EXPECT_EQ(status.lastSync, 1);
    EXPECT_GE(syncStatusFromData(data).lastSync, QDateTime::currentSecsSinceEpoch() - 5);
    EXPECT_TRUE(data.contains('\n'));
    EXPECT_TRUE(data.contains("\"file:///home/a/My%20Library.folvara\""));
    // Unset hashes are left out entirely, not written as null.
    EXPECT_FALSE(data.contains("localPreviousHash"));
    EXPECT_FALSE(data.contains("remoteClientHash"));

    QStringList keys;
    // Exactly two spaces of indent limits the match to top-level keys; the multiline option lets ^
    // match at each line start.
    const QRegularExpression key(QStringLiteral("^  \"([A-Za-z]+)\" :"),
                                 QRegularExpression::MultilineOption);
    for (auto it = key.globalMatch(QString::fromUtf8(data)); it.hasNext();)
        keys.append(it.next().captured(1));
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted);
    EXPECT_EQ(keys.first(), QStringLiteral("apiVersion"));
    EXPECT_EQ(keys.last(), QStringLiteral("remoteClientIndex"));
}

TEST(WriteSyncStatus, CreatesTheMissingFoldersAndReadsBack)
{
    const QString root = testenv::makeTempFolder();
    const QUrl url = QUrl::fromLocalFile(root + "/data/W1.x/" + syncStatusFileName());
    SyncStatus status = newSyncStatus(library, 5);
    status.localIndex = 3;
    ASSERT_TRUE(writeSyncStatus(url, status));
    SyncStatus read = syncStatusFromData(fileBytes(url));
    // The file holds the time stamped during encoding, so lastSync is copied back before the whole
    // structs are compared.
    read.lastSync = status.lastSync;
    EXPECT_EQ(read, status);
}

TEST(WriteSyncStatus, AFailedWriteIsAWarningAndFalse)
{
    const QString root = testenv::makeTempFolder();
    // A plain file stands where the parent folder should be, so the folder can't be created
    // whatever the user's permissions.
    QFile blocker(root + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    EXPECT_FALSE(writeSyncStatus(QUrl::fromLocalFile(root + "/blocker/status-18.json"),
                                 newSyncStatus(library, 5)));
    const QStringList warnings = log.messages(VqLogLevel_warning);
    // Stops the test here if nothing was logged, since last() needs a non-empty list.
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.last().startsWith(QStringLiteral("Error writing file ")));
    // A URL that isn't a local file must also give false.
    EXPECT_FALSE(
        writeSyncStatusData(QUrl(QStringLiteral("https://example.org/status-18.json")), "{}"));
}
