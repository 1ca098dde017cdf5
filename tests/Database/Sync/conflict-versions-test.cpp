/*
 * Checks that conflicting copies of a library are folded into the current one: files it lacks are
 * taken over, files it has are kept, and a copy is dropped once it has been used. The first two
 * tests put copies beside the library and have them recognised by name. The others install a fake
 * provider that holds a list of versions per url and records which were resolved. They all start
 * from a fixture library with a single file, 0.dat.
 */
#include "Database/Sync/conflict-versions.h"
#include "Platform/Files/fake-cloud-provider.h"
#include "Platform/Files/file-io.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <utime.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Cuts the path at its last slash to get the folder, so ".../C/1/0.dat" creates ".../C/1". The
    // path therefore needs a folder part.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ConflictVersionsTest : public ::testing::Test
{
protected:
    ConflictVersionsTest()
    {
        const QString root = testenv::makeTempFolder();
        library = root + QStringLiteral("/Books.folvara");
        QDir().mkpath(library);
        writeBytes(library + QStringLiteral("/transactions/C/1/0.dat"), "current 0");
    }

    // Lays out one file per case beside the library: 0.dat clashes with the library's own, 1.dat
    // is missing there, and the asset is empty.
    QString conflictCopy(const QString &name)
    {
        const QString copy = QFileInfo(library).path() + QLatin1Char('/') + name;
        writeBytes(copy + QStringLiteral("/transactions/C/1/0.dat"), "losing 0");
        writeBytes(copy + QStringLiteral("/transactions/C/1/1.dat"), "losing 1");
        writeBytes(copy + QStringLiteral("/assets/C/1/0.dat"), "");
        return copy;
    }

    QString library;
};

TEST_F(ConflictVersionsTest, LinuxProviderFoldsTheCopiesOfCommonSyncClientsIn)
{
    const QStringList names {
        QStringLiteral("Books.sync-conflict-20240131-235959-ABCDEF1.folvara"),
        QStringLiteral("Books (conflicted copy 2024-01-31 235959).folvara"),
        QStringLiteral("Books (Anna's conflicted copy 2024-01-31).folvara"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(platform::LinuxCloudProvider::isConflictCopyName(
            name, QStringLiteral("Books.folvara")));
        const QString copy = conflictCopy(name);
        // The rounds share one library. Without this, the 1.dat taken over in one round would
        // already be present in the next, and the check below would pass without a copy. In the
        // first round there is nothing to remove.
        QFile::remove(library + QStringLiteral("/transactions/C/1/1.dat"));

        EXPECT_TRUE(resolveConflictsAt(QUrl::fromLocalFile(library)));
        EXPECT_EQ(platform::readFile(library + QStringLiteral("/transactions/C/1/0.dat")),
                  "current 0");
        EXPECT_EQ(platform::readFile(library + QStringLiteral("/transactions/C/1/1.dat")),
                  "losing 1");
        // The library has no such asset either, yet the zero-byte file is not taken over.
        EXPECT_FALSE(QFile::exists(library + QStringLiteral("/assets/C/1/0.dat")));
        EXPECT_FALSE(QFileInfo::exists(copy));

        LogCapture log;
        // With the copy gone, a second run finds nothing to do: it returns false and stays silent
        // in the log.
        EXPECT_FALSE(resolveConflictsAt(QUrl::fromLocalFile(library)));
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // Near misses: a further suffix after the extension, another library's name, and a
    // sync-conflict name with just a year where the accepted one has date, time and id.
    for (const QString &other : {QStringLiteral("Books.folvara.bak"),
                                 QStringLiteral("Other (conflicted copy 2024).folvara"),
                                 QStringLiteral("Books.sync-conflict-2024.folvara")})
        EXPECT_FALSE(platform::LinuxCloudProvider::isConflictCopyName(
            other, QStringLiteral("Books.folvara")));
}

TEST_F(ConflictVersionsTest, LinuxProviderListsOnlyTheCopiesAmongOtherFilesOldestFirst)
{
    const QString folder = QFileInfo(library).path();
    for (const QString &other : {QStringLiteral("Books.folvara.bak"), QStringLiteral("Booksy.txt"),
                                 QStringLiteral("Other (conflicted copy 2024).folvara")})
        writeBytes(folder + QLatin1Char('/') + other, "other");
    // The newer copy is made first, and its name also sorts first by bytes, '(' coming before '.'.
    // Neither creation order nor name order can thus give the expected result by chance.
    const QString newer
        = conflictCopy(QStringLiteral("Books (conflicted copy 2024-02-01).folvara"));
    const QString older
        = conflictCopy(QStringLiteral("Books.sync-conflict-20240131-235959-ABCDEF1.folvara"));
    // The copies are folders, which QFile does not open to set a time on.
    const auto setTime = [](const QString &path, time_t seconds) {
        const utimbuf times {seconds, seconds};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    };
    // Times are set after the copies are filled, because creating entries in a folder updates its
    // modification time.
    setTime(newer, 1'700'000'000);
    setTime(older, 1'600'000'000);

    platform::LinuxCloudProvider provider;
    const std::optional<QList<QUrl>> versions
        = provider.unresolvedConflictVersionsOfItem(QUrl::fromLocalFile(library));
    ASSERT_TRUE(versions);
    EXPECT_EQ(*versions, (QList<QUrl> {QUrl::fromLocalFile(older), QUrl::fromLocalFile(newer)}));
}

TEST_F(ConflictVersionsTest, AVersionIsKeptUntilEveryCopyItFeedsSucceeded)
{
    auto cloud = std::make_shared<FakeCloudProvider>();
    CloudProviderScope scope(cloud);
    const QUrl current = QUrl::fromLocalFile(library);
    const QUrl version = QUrl::fromLocalFile(conflictCopy(QStringLiteral("v1")));
    cloud->conflicts[current] = {version};
    // A file where the copy's folder must go makes the copy of 1.dat fail.
    QDir(library + QStringLiteral("/transactions/C/1")).removeRecursively();
    writeBytes(library + QStringLiteral("/transactions/C/1"), "in the way");

    LogCapture log;
    // The result is true even though a copy failed. The version stays unresolved, so its data is
    // still there for another run.
    EXPECT_TRUE(resolveConflictsAt(current));
    EXPECT_TRUE(cloud->resolved.isEmpty());
    EXPECT_EQ(cloud->conflicts[current], QList<QUrl> {version});
    EXPECT_FALSE(log.messages(VqLogLevel_userWarn).isEmpty());

    // With the obstacle gone, the same call completes the work and only then marks the version as
    // resolved.
    QFile::remove(library + QStringLiteral("/transactions/C/1"));
    EXPECT_TRUE(resolveConflictsAt(current));
    EXPECT_EQ(cloud->resolved, QList<QUrl> {version});
    EXPECT_TRUE(cloud->conflicts[current].isEmpty());
    // The library's "current 0" went with the removed folder, so nothing stood against the
    // version's file this time.
    EXPECT_EQ(platform::readFile(library + QStringLiteral("/transactions/C/1/0.dat")), "losing 0");
}

TEST_F(ConflictVersionsTest, RemovalFailureIsAnErrorAndTheRunStillCounts)
{
    auto cloud = std::make_shared<FakeCloudProvider>();
    CloudProviderScope scope(cloud);
    const QUrl current = QUrl::fromLocalFile(library);
    cloud->conflicts[current] = {QUrl::fromLocalFile(conflictCopy(QStringLiteral("v1")))};
    cloud->failRemoval = true;
    LogCapture log;
    // Failing to remove a version after its files were copied gives one error entry but does not
    // turn the result into false.
    EXPECT_TRUE(resolveConflictsAt(current));
    EXPECT_EQ(log.messages(VqLogLevel_error).size(), 1);
}

TEST_F(ConflictVersionsTest, ANonCurrentUrlIsRefused)
{
    auto cloud = std::make_shared<FakeCloudProvider>();
    CloudProviderScope scope(cloud);
    const QUrl current = QUrl::fromLocalFile(library);
    // The provider now names another url as the current version of this item, so the call has to
    // return false and warn.
    cloud->currentVersions[current] = QUrl::fromLocalFile(QStringLiteral("/elsewhere"));
    LogCapture log;
    EXPECT_FALSE(resolveConflictsAt(current));
    // An assertion rather than an expectation, because first() below must not be called on an
    // empty list.
    ASSERT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    EXPECT_TRUE(log.messages(VqLogLevel_warning).first().startsWith(u"Not current url "));
}

} // namespace
