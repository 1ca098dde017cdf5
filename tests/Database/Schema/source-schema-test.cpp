/*
 * Checks how a source record finds its watched folder and what it derives from that folder. The
 * pattern attribute is tried first as a base64 bookmark, and folderPath serves when the text is no
 * base64. A folder once found is kept by the record until it is deleted. Real temporary folders
 * are used because bookmarks and the check for remaining files depend on the disk.
 */
#include "Database/Schema/source-schema.h"
#include "Libs/Extensions/files.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/library-database.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class SourceRecords : public ::testing::Test
{
protected:
    // The values go in with the insertion, before a first read could keep a folder. Without a did
    // among them the record belongs to this device.
    std::shared_ptr<SourceSchema> source(const QString &uid, const QVariantMap &values = {})
    {
        return std::dynamic_pointer_cast<SourceSchema>(
            db.insert(SourceSchema::entityName.toString(), uid, values));
    }
    dbtest::LibraryDatabase db;
};

// Opening for writing creates the empty file. A failed assertion leaves only this helper: the test
// is marked as failed but its caller goes on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(SourceRecords, TheFolderComesFromTheBookmarkOrThePathAndIsKeptUntilDeletion)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("watched"));
    const QString other = testenv::makeTempFolder(QStringLiteral("other"));
    // Text that is no base64: the path serves, and is kept.
    const auto byPath = source(QStringLiteral("src-path"),
                               {{QStringLiteral("pattern"), QStringLiteral("not base64!")},
                                {QStringLiteral("folderPath"), folder}});
    // This first read finds the folder and keeps it, which is why the new path set next has no
    // effect yet.
    EXPECT_EQ(byPath->folderURL(), QUrl::fromLocalFile(folder));
    byPath->setFolderPath(other);
    EXPECT_EQ(byPath->folderURL(), QUrl::fromLocalFile(folder)); // the kept one
    // Deleting drops the kept folder, so the next read uses the current folderPath.
    db.main()->deleteObject(byPath);
    EXPECT_EQ(byPath->folderURL(), QUrl::fromLocalFile(other)); // forgotten with the record

    // A bookmark wins over the path; one that no longer resolves gives nothing, kept nowhere.
    const auto bookmark = vqFileSecureBookmarkData(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(bookmark);
    // The path names a different folder on purpose, so the result shows which of the two was used.
    const auto byBookmark
        = source(QStringLiteral("src-bookmark"),
                 {{QStringLiteral("pattern"), QString::fromLatin1(bookmark->toBase64())},
                  {QStringLiteral("folderPath"), other}});
    EXPECT_EQ(byBookmark->folderURL(), QUrl::fromLocalFile(folder));
    // Valid base64 around bytes that are no bookmark. Unlike text that is no base64, this does not
    // fall back to the path.
    const auto broken = source(QStringLiteral("src-broken"),
                               {{QStringLiteral("pattern"),
                                 QString::fromLatin1(QByteArray("garbage bookmark").toBase64())},
                                {QStringLiteral("folderPath"), other}});
    EXPECT_FALSE(broken->folderURL());
}

TEST_F(SourceRecords, PaneValuesAndThisMachinesSources)
{
    const QString empty = testenv::makeTempFolder(QStringLiteral("empty"));
    // A folder holding just this hidden file still counts as empty.
    touch(empty + QStringLiteral("/.DS_Store"));
    const QString full = testenv::makeTempFolder(QStringLiteral("full"));
    touch(full + QStringLiteral("/scan.pdf"));
    const auto onlyHidden = source(
        QStringLiteral("a"), {{QStringLiteral("folderPath"), empty}, {QStringLiteral("mode"), 7}});
    const auto withFile = source(
        QStringLiteral("b"), {{QStringLiteral("folderPath"), full}, {QStringLiteral("mode"), 1}});
    const auto switchedOn = source(
        QStringLiteral("c"),
        {{QStringLiteral("folderPath"), full}, {QStringLiteral("deleteAfterImport"), true}});
    // Deleting after import may be chosen while the folder is empty, and a visible file prevents
    // it. Once switched on it stays available, although the third source watches the same full
    // folder as the second.
    EXPECT_TRUE(onlyHidden->canDeleteAfterImport());
    EXPECT_FALSE(withFile->canDeleteAfterImport());
    EXPECT_TRUE(switchedOn->canDeleteAfterImport());
    EXPECT_EQ(onlyHidden->imageName(), u"Folder");
    EXPECT_EQ(withFile->imageName(), u"Mail");
    EXPECT_FALSE(switchedOn->imageName());
    // The home directory is shortened to "~", so /home/x/tmp/empty reads ~/tmp/empty when the home
    // is /home/x. The temporary folder must therefore lie below the home directory.
    EXPECT_EQ(onlyHidden->subTitle(), QLatin1Char('~') + empty.mid(QDir::homePath().size()));
    EXPECT_EQ(onlyHidden->valueForKeyPath(u"subTitle").toString(), onlyHidden->subTitle());

    // This source has another device's did and the next one is deleted, so neither may appear in
    // the list.
    source(QStringLiteral("elsewhere"), {{QStringLiteral("did"), QStringLiteral("other-device")}});
    const auto gone = source(QStringLiteral("gone"));
    db.main()->deleteObject(gone);
    QStringList uids;
    for (const auto &mine : SourceSchema::vqAllActiveWithMoc(*db.main()))
        uids << mine->uid().value_or(QString());
    // Sorted because the order of the returned sources is not part of what is checked.
    uids.sort();
    EXPECT_EQ(uids, (QStringList {"a", "b", "c"}));
}
