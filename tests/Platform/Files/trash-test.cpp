/*
 * Moves real files and folders to the trash and checks the moved items, the record written for
 * each file's origin and the errors. trashItem returns the URL of the item's new place, which the
 * tests use to read the contents back, and throws a FileError when it fails; moveToTrash answers
 * with false instead. The expected location is built from XDG_DATA_HOME, so that variable has to
 * be set before these tests run.
 */
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"
#include "Platform/Files/trash.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using platform::FileError;

// An unset variable reads as an empty string and would turn this path into "/Trash".
QString trashFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The trash of the private data home: items land in "files" with a ".trashinfo" record that
// names where they came from, so the desktop can put them back.
TEST(Trash, MovesFilesAndFoldersIntoTheDataHomeTrashWithTheirOrigin)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("trash"));
    // The space in the name is there for the record check below, where it may come out encoded.
    const QString file = folder + QStringLiteral("/receipt 1.pdf");
    writeFile(file, "%PDF-1.4 receipt");
    const QString subfolder = folder + QStringLiteral("/scans");
    ASSERT_TRUE(QDir().mkpath(subfolder + QStringLiteral("/inner")));

    const QUrl trashedFile = platform::trashItem(QUrl::fromLocalFile(file));
    const QUrl trashedFolder = platform::trashItem(QUrl::fromLocalFile(subfolder));

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(subfolder));
    ASSERT_TRUE(trashedFile.isLocalFile());
    EXPECT_TRUE(trashedFile.toLocalFile().startsWith(trashFolder() + QStringLiteral("/files/")));
    EXPECT_EQ(platform::readFile(trashedFile.toLocalFile()), QByteArray("%PDF-1.4 receipt"));
    EXPECT_TRUE(QFileInfo(trashedFolder.toLocalFile() + QStringLiteral("/inner")).isDir());

    // The record is named after the item in the trash and not after the original, because a clash
    // of names may have changed it on the way.
    const QString info = trashFolder() + QStringLiteral("/info/")
        + QFileInfo(trashedFile.toLocalFile()).fileName() + QStringLiteral(".trashinfo");
    const QByteArray record = platform::readFile(info);
    EXPECT_TRUE(record.startsWith("[Trash Info]")) << record.constData();
    EXPECT_TRUE(record.contains("Path=")) << record.constData();
    // The space may be written as %20 or as it is; both forms pass.
    EXPECT_TRUE(record.contains("/receipt%201.pdf") || record.contains("/receipt 1.pdf"))
        << record.constData();
}

TEST(Trash, ASecondItemOfTheSameNameDoesNotReplaceTheFirst)
{
    const QString first
        = testenv::makeTempFolder(QStringLiteral("trash")) + QStringLiteral("/same.txt");
    // The same name in another folder: each call of makeTempFolder has to give a new folder, or
    // the second write would replace the first file.
    const QString second
        = testenv::makeTempFolder(QStringLiteral("trash")) + QStringLiteral("/same.txt");
    writeFile(first, "first");
    writeFile(second, "second");
    const QUrl a = platform::trashItem(QUrl::fromLocalFile(first));
    const QUrl b = platform::trashItem(QUrl::fromLocalFile(second));
    EXPECT_NE(a, b);
    // Different URLs alone would not show that the first item survived, so both contents are read
    // back.
    EXPECT_EQ(platform::readFile(a.toLocalFile()), QByteArray("first"));
    EXPECT_EQ(platform::readFile(b.toLocalFile()), QByteArray("second"));
}

// What cannot be trashed is named in the error and stays where it was.
TEST(Trash, RefusesMissingItemsAndOtherUrlsWithTheItemInTheMessage)
{
    // This path is never created.
    const QString missing
        = testenv::makeTempFolder(QStringLiteral("trash")) + QStringLiteral("/gone.pdf");
    const QUrl cases[] = {QUrl::fromLocalFile(missing),
                          QUrl(QStringLiteral("https://example.com/gone.pdf")), QUrl()};
    EXPECT_FALSE(platform::moveToTrash(missing));
    EXPECT_FALSE(platform::moveToTrash(QString()));
    for (const QUrl &url : cases) {
        try {
            platform::trashItem(url);
            // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "trashed " << url.toString().toStdString();
        } catch (const FileError &error) {
            EXPECT_EQ(error.code(), FileError::Code::trashFailed);
            EXPECT_TRUE(error.message().contains(QStringLiteral("trash"))) << error.what();
            // The empty URL has no name to show; the other two both end in gone.pdf.
            if (!url.isEmpty()) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("gone.pdf"))) << error.what();
            }
        }
    }
}

} // namespace
