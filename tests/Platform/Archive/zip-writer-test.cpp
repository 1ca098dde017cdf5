/*
 * Checks zip archives written from a small folder tree by reading their entry names and data back.
 * The fixture builds the tree before each test and keeps the archive path in a separate temporary
 * folder, apart from the files being zipped. Both tests write to that one path more than once, so
 * a later call meets the archive an earlier one left.
 */
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/zip-writer.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class ZipWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(library).mkpath(QStringLiteral("transactions/dev1"));
        QDir(library).mkpath(QStringLiteral("assets"));
        write(QStringLiteral("info.json"), "{}");
        write(QStringLiteral("transactions/dev1/1.txt"), "t1");
        write(QStringLiteral("assets/a.pdf"), "%PDF");
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        // The file is flushed and closed as it goes out of scope, so the bytes are on disk before
        // a test zips the folder.
        QFile file(library + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString library = testenv::makeTempFolder(QStringLiteral("zip"));
    QString archive = testenv::makeTempFolder(QStringLiteral("out")) + QStringLiteral("/l.zip");
};

TEST_F(ZipWriter, ChosenItemsAreStoredUnderTheirRelativeNames)
{
    platform::zipItems(library, {QStringLiteral("transactions"), QStringLiteral("info.json")},
                       archive);
    // Folders get entries of their own, ending in "/", and "info.json" comes first although
    // "transactions" was asked for first.
    EXPECT_EQ(platform::zipEntryNames(archive),
              QStringList(
                  {"info.json", "transactions/", "transactions/dev1/", "transactions/dev1/1.txt"}));
    EXPECT_EQ(platform::zipEntryData(archive, QStringLiteral("transactions/dev1/1.txt")), "t1");

    platform::zipFolderContents(library, archive);
    EXPECT_TRUE(platform::zipEntryNames(archive)->contains("assets/a.pdf"));
}

TEST_F(ZipWriter, ItemsOutsideTheFolderFailAndLeaveTheOldArchive)
{
    platform::zipItems(library, {QStringLiteral("info.json")}, archive);
    // A path climbing out of the folder, an absolute path, a missing file and an empty name: each
    // must fail before the old archive is replaced.
    for (const char *item : {"../zip", "/etc/passwd", "missing.json", ""}) {
        EXPECT_THROW(platform::zipItems(library, {QString::fromLatin1(item)}, archive),
                     platform::ArchiveError)
            << item;
        EXPECT_EQ(platform::zipEntryNames(archive), QStringList {"info.json"}) << item;
    }
}

} // namespace
