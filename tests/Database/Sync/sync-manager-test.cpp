/*
 * Checks how opening a library keeps or replaces its stored sync status, and how that status gets
 * back to disk. A case makes a temporary library, puts a status file and a database file where
 * locationOf says they belong, and then opens a manager. Both files have to be in place before
 * open(), since opening reads them to choose between going on and rebuilding. The outcome is read
 * from the manager's status, from the files left on disk and from captured log lines. The later
 * tests cover refused libraries and the different results of saving on the main thread and on
 * another thread.
 */
#include "Database/Sync/sync-state-files.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "support/log-capture.h"
#include "support/test-environment.h"
#include "sync-test-library.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Location
{
    QUrl statusFile;
    QString database;
};

// Works out both paths from the workspace id and the library URL, so a test can plant files before
// a manager exists. QUrl::resolved replaces what follows the last slash, so the status file lands
// inside the folder only if the folder URL ends with one.
Location locationOf(const SyncTestLibrary &library)
{
    const QUrl url = *library.fileURL();
    const QString &workspace = library.workspaceId();
    return {localLocationFolderUrl(workspace, url).resolved(QUrl(syncStatusFileName())),
            localDatabaseUrl(workspace, url).toLocalFile()};
}

// The content is no real database; the loading cases need only a file at that path. ASSERT_TRUE
// returns from this helper alone, so the calling test goes on after a failure here.
void touch(const QString &path)
{
    // QFile::open does not create missing folders, so the parent has to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sqlite");
}

// A status that keeps its database: current format, initial sync done, chained to the info file.
SyncStatus healthyStatus(SyncTestLibrary &library)
{
    SyncStatus status = newSyncStatus(*library.fileURL(), 5);
    status.initialSyncComplete = true;
    // A new status has no transaction of its own yet, so the hash it has to match is that of
    // info.json.
    status.localPreviousHash = library.storage()->checksum({QStringLiteral("info.json")});
    return status;
}

// One row of the loading table. A row departs from a healthy library in at most one respect, so
// the expected log line shows which rule decided.
struct LoadingCase
{
    const char *name;
    std::function<void(SyncStatus &)> editStatus; // null: no status file
    // Whether a file stands at the database path when the library is opened.
    bool database;
    bool forceRebuild;
    bool rebuilds;
    QString logged; // a routine line the opening writes, "%1" standing for the stored hash
};

} // namespace

TEST(SyncStatusLoading, FollowsTheRulesInOrder)
{
    // Two rows break the hash chain from opposite ends. "info file edited" stores "old" while the
    // file gives another checksum. "last transaction missing" sets localIndex to 3 with no
    // transaction file behind it, so the stored hash is the info checksum and the expected one is
    // nil.
    const LoadingCase cases[] = {
        {"healthy", [](SyncStatus &) {}, true, false, false, QStringLiteral("#sync init ready")},
        {"no status, database", nullptr, true, false, true,
         QStringLiteral("status file missing but database exists - removing database to rebuild")},
        {"format 17", [](SyncStatus &s) { s.databaseVersion = 17; }, true, false, true,
         QStringLiteral("#sync Database format changed from 17 to 18")},
        {"no database", [](SyncStatus &) {}, false, false, true,
         QStringLiteral("#sync Database does not exist, creating")},
        {"initial sync absent", [](SyncStatus &s) { s.initialSyncComplete.reset(); }, true, false,
         true, QStringLiteral("#sync Initial sync not completed, rebuilding")},
        {"initial sync false", [](SyncStatus &s) { s.initialSyncComplete = false; }, true, false,
         true, QStringLiteral("#sync Initial sync not completed, rebuilding")},
        {"forced", [](SyncStatus &) {}, true, true, true, QStringLiteral("Force rebuild")},
        {"info file edited", [](SyncStatus &s) { s.localPreviousHash = QStringLiteral("old"); },
         true, false, true,
         QStringLiteral("#sync Library checksum mismatch: stored=old, expected=%1 - rebuilding")},
        {"last transaction missing", [](SyncStatus &s) { s.localIndex = 3; }, true, false, true,
         QStringLiteral("#sync Library checksum mismatch: stored=%1, expected=nil - rebuilding")},
        {"no previous hash", [](SyncStatus &s) { s.localPreviousHash.reset(); }, true, false, false,
         QStringLiteral("#sync init ready")},
    };
    for (const LoadingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a library of its own, because opening changes the files on disk.
        const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
        const Location location = locationOf(*library);
        // Kept unedited: its client id tells later whether the opened status is the stored one or
        // a new one.
        const SyncStatus stored = healthyStatus(*library);
        const QString infoChecksum = *stored.localPreviousHash;
        if (c.editStatus) {
            SyncStatus edited = stored;
            c.editStatus(edited);
            ASSERT_TRUE(writeSyncStatus(location.statusFile, edited));
        }
        if (c.database)
            touch(location.database);

        LogCapture log;
        const auto manager = library->open(c.forceRebuild);
        EXPECT_EQ(manager->freshBuild(), c.rebuilds);
        // QString::arg warns when the text has no placeholder, so it is called only for the rows
        // with "%1".
        const QString logged
            = c.logged.contains(QLatin1String("%1")) ? c.logged.arg(infoChecksum) : c.logged;
        // filter() matches parts of messages, so the line may carry more text, but it has to
        // appear exactly once.
        EXPECT_EQ(log.messages(VqLogLevel_info).filter(logged).size(), 1)
            << log.messages(VqLogLevel_info).join('\n').toStdString();
        EXPECT_EQ(
            log.messages(VqLogLevel_user).contains(QStringLiteral("Rebuilding sync database")),
            c.rebuilds);
        // The status file is on disk only while the library is closed.
        EXPECT_FALSE(QFile::exists(location.statusFile.toLocalFile()));
        // With the file gone from disk, the status can only come from what the manager holds.
        const SyncStatus status = manager->statusStorage().value();
        if (c.rebuilds) {
            // A rebuild takes a new client id. The id is part of the transactions path checked
            // below, so the rebuilt library writes to a different folder than before.
            EXPECT_NE(status.localClientId, stored.localClientId);
            EXPECT_FALSE(QFile::exists(location.database));
            EXPECT_FALSE(status.initialSyncComplete.has_value());
        } else {
            // Going on with the stored status means going on as the same client.
            EXPECT_EQ(status.localClientId, stored.localClientId);
        }
        EXPECT_EQ(manager->config().localClientId, status.localClientId);
        // A status without a previous hash is chained to the info file when it is made.
        EXPECT_EQ(status.localPreviousHash, infoChecksum);
        EXPECT_EQ(manager->config().localChangesFolderUrl.toLocalFile(),
                  library->folder() + "/transactions/" + status.localClientId + "/");
    }
}

TEST(SyncStatusLoading, AFailedReadOfTheInfoFileGivesTheDefaultApiVersion)
{
    const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
    const Location location = locationOf(*library);
    // Calls the loader directly, without a manager. No status file was planted, so a new status
    // has to be made, and the null last argument leaves it nothing to read the version from.
    const auto loaded = VqSyncManager::loadOrCreateStatus(
        location.statusFile, localLocationFolderUrl(library->workspaceId(), *library->fileURL()),
        *library->fileURL(), library->workspaceId(), false, nullptr);
    EXPECT_TRUE(loaded.freshBuild);
    EXPECT_EQ(loaded.status.apiVersion, 5);
}

TEST(SyncManager, RefusesALibraryWithoutUrlOrInfoFile)
{
    LogCapture log;
    EXPECT_THROW(VqSyncManager::create(nullptr, false), VqThrowException);
    const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
    library->setHasStorage(false);
    // A try block instead of EXPECT_THROW, so that the message can be compared; FAIL covers the
    // case where open() returns.
    try {
        library->open();
        FAIL() << "opened without storage";
    } catch (const VqThrowException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Library does not contain an info file"));
    }
    // Comparing the whole list shows that each refusal logs one error and nothing else, in the
    // order of the two attempts.
    EXPECT_EQ(log.messages(VqLogLevel_error),
              QStringList({QStringLiteral("Library URL is nil"),
                           QStringLiteral("Library does not contain an info file")}));
}

TEST(SyncManager, SavesTheStatusAndSaysSoOnlyWhenTheFileWasWritten)
{
    const auto library = SyncTestLibrary::create(testenv::makeTempFolder());
    const auto manager = library->open();
    // Gives the status a value that can be recognised when the saved file is read back.
    manager->setRemoteIndex(4, QStringLiteral("other"));
    const QString statusPath = manager->config().statusFileUrl.toLocalFile();

    {
        // A folder where the file should be: the write fails.
        ASSERT_TRUE(QDir().mkpath(statusPath));
        LogCapture log;
        // On the main thread the result only says that the write was queued, so it is true
        // although the write will fail.
        EXPECT_TRUE(manager->saveStatusToDisk()); // queued from the main thread
        // Without this wait the warning of the queued write might not be logged yet when the
        // warnings are counted.
        manager->waitForWrites();
        bool written = true;
        // Off the main thread the call returns the outcome of the write itself. The join comes
        // before `written` is read, and its opposite starting value proves that the call set it.
        std::thread([&] { written = manager->saveStatusToDisk(); }).join();
        EXPECT_FALSE(written);
        EXPECT_TRUE(log.messages(VqLogLevel_info).filter("Status saved to disk").isEmpty());
        // One warning from the queued write and one from the thread's write.
        EXPECT_EQ(log.messages(VqLogLevel_warning).filter("#sync Status not saved to disk").size(),
                  2);
        // The folder has to go, or the next save would fail in the same way.
        ASSERT_TRUE(QDir(statusPath).removeRecursively());
    }

    LogCapture log;
    bool written = false;
    std::thread([&] { written = manager->saveStatusToDisk(); }).join();
    EXPECT_TRUE(written);
    EXPECT_EQ(log.messages(VqLogLevel_info).filter("#sync Status saved to disk").size(), 1);
    const auto saved = VqSyncManager::readSyncStatus(manager->config().statusFileUrl);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->remoteClientIndex.value(QStringLiteral("other")), 4);
    EXPECT_EQ(saved->localClientId, manager->config().localClientId);
}
