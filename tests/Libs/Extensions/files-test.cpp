/*
 * Checks the file helpers against real files: splitting an index into folder names, normalizing
 * paths, telling files, folders and packages apart, creating folders, counting and listing files,
 * and turning loosely typed values and bookmarks into file URLs. Most tests build a small tree
 * with FileTree, call a helper and then read a LogCapture, because whether a case logs nothing,
 * one warning or one error is part of what they fix. Captures are opened anew where cases are
 * counted singly, so that one case's lines do not add to the next.
 */
#include "Libs/Extensions/files.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Files/file-error.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A fresh folder with files made from relative paths; a trailing "/" makes a folder.
class FileTree
{
public:
    // The root is made canonical because the helpers resolve links: were the temporary folder
    // itself reached through a link, expected and returned paths would differ.
    FileTree()
        : m_root(QFileInfo(testenv::makeTempFolder(QStringLiteral("files"))).canonicalFilePath())
    { }

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    void make(const QStringList &relativePaths) const
    {
        for (const QString &relative : relativePaths) {
            if (relative.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(path(relative));
                continue;
            }
            // Parent folders come first, since opening a file for writing does not create them.
            QDir().mkpath(QFileInfo(path(relative)).absolutePath());
            QFile file(path(relative));
            // A failed ASSERT leaves only this function, not the test that called it; the
            // remaining paths are then not made.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
            file.write("x");
        }
    }
    void link(const QString &relative, const QString &target) const
    {
        // QFile::link takes the target first and the new link's path second.
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

private:
    QString m_root;
};

QStringList relativePaths(const FileTree &tree, const QList<QUrl> &urls)
{
    // Cuts the root and the slash after it, hence the + 1. The order of the URLs is kept, so tests
    // can check it too.
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toLocalFile().mid(tree.root().size() + 1));
    return result;
}

TEST(DistributedFilePath, SplitsIntoCountedDigitGroups)
{
    // The index is written in base folderSize, one folder per digit, with the number of digits in
    // front. 1234 with 1000 gives the digits 1 and 234, so "2", "1", "234"; 5 with 2 is 101 in
    // binary, so "3", "1", "0", "1". Digits are not padded: the group 036 of INT64_MAX becomes
    // "36". The leading count means that no path is the beginning of another.
    const struct
    {
        qint64 index;
        qint64 folderSize;
        QStringList expected;
    } cases[] = {
        {0, 1000, {"1", "0"}},
        {5, 1000, {"1", "5"}},
        {999, 1000, {"1", "999"}},
        {1000, 1000, {"2", "1", "0"}},
        {1234, 1000, {"2", "1", "234"}},
        {999999, 1000, {"2", "999", "999"}},
        {1000000, 1000, {"3", "1", "0", "0"}},
        {INT64_MAX, 1000, {"7", "9", "223", "372", "36", "854", "775", "807"}},
        {5, 2, {"3", "1", "0", "1"}},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(vqDistributedFilePath(c.index, c.folderSize), c.expected) << c.index;
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DistributedFilePath, RefusesNegativeIndexAndTooSmallFoldersWithOneErrorEach)
{
    // A folder size of 1 or less is no base for a number: dividing by 1 never makes the index
    // smaller, and 0 cannot divide at all. 0 with -1000 shows that the size is checked even when
    // the index is fine.
    const struct
    {
        qint64 index;
        qint64 folderSize;
    } cases[] = {{-1, 1000}, {INT64_MIN, 1000}, {5, 1}, {5, 0}, {0, -1000}};
    for (const auto &c : cases) {
        LogCapture log;
        EXPECT_TRUE(vqDistributedFilePath(c.index, c.folderSize).isEmpty());
        EXPECT_EQ(log.messages(VqLogLevel_error).size(), 1) << c.index << " " << c.folderSize;
        EXPECT_EQ(log.lines().size(), 1);
    }
    LogCapture log;
    vqDistributedFilePath(-1, 1000);
    EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {"Only numbers >= 0 supported"});
    // The log line names the function that refused, so the message can stay general.
    EXPECT_TRUE(log.lines().front().function.contains(QStringLiteral("vqDistributedFilePath")));
}

TEST(NormalizedPath, FoldsDotsResolvesLinksAndKeepsBlanks)
{
    FileTree tree;
    tree.make({"real/sub/"});
    tree.link("link", tree.path("real"));
    tree.link("deep", tree.path("real/sub"));
    LogCapture log;
    EXPECT_EQ(vqGetNormalizedPath(tree.path("a/./b/../c")), tree.path("a/c"));
    // A trailing blank is part of a file name and stays, while a path of nothing but white space
    // counts as absent further down.
    EXPECT_EQ(vqGetNormalizedPath(tree.path("x ")), tree.path("x "));
    // Links are resolved in the part that exists, and the missing rest is appended as it is.
    EXPECT_EQ(vqGetNormalizedPath(tree.path("link/missing/file")), tree.path("real/missing/file"));
    // ".." after a link leaves the link's target, not the link.
    EXPECT_EQ(vqGetNormalizedPath(tree.path("deep/../y")), tree.path("real/y"));
    EXPECT_EQ(vqGetNormalizedPath(tree.path("real/sub/")), tree.path("real/sub"));
    EXPECT_EQ(vqGetNormalizedPath(QStringLiteral("   \n")), std::nullopt);
    EXPECT_EQ(vqGetNormalizedPath(QString()), std::nullopt);
    EXPECT_EQ(vqGetNormalizedPath(std::nullopt), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(NormalizedPath, TakesRelativeInputFromCurrentFolder)
{
    FileTree tree;
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the check and
    // later tests do not start in this tree.
    ASSERT_TRUE(QDir::setCurrent(tree.root()));
    const auto normalized = vqGetNormalizedPath(QStringLiteral("x/../y"));
    QDir::setCurrent(previous);
    EXPECT_EQ(normalized, tree.path("y"));
}

TEST(LastPathComponent, FollowsUrlRules)
{
    // Trailing and doubled slashes do not count as empty components. The root has no name and
    // gives "/" itself, and a single blank is a valid name.
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {"/a/b/", "b"}, {"/a/b", "b"},    {"/a//b//", "b"}, {"/", "/"},
        {"//", "/"},    {"name", "name"}, {" ", " "},       {"a/b c", "b c"},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(vqGetLastPathComponent(c.input), c.expected) << c.input.toStdString();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LastPathComponent, WarnsForAbsentOrEmptyInput)
{
    LogCapture log;
    EXPECT_EQ(vqGetLastPathComponent(QString()), std::nullopt);
    EXPECT_EQ(vqGetLastPathComponent(std::nullopt), std::nullopt);
    // Two equal warnings, one for the null string and one for the absent value.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList(2, QStringLiteral("vqLastPathComponent received nil or empty path")));
}

TEST(FileUrlPredicates, TellFilesFoldersAndPackagesApart)
{
    FileTree tree;
    tree.make({"file.pdf", "folder/", "lib.folvara-space/", "drop.folvara-package/",
               "plain.folvara-space"});
    tree.link("fileLink", tree.path("file.pdf"));
    tree.link("folderLink", tree.path("folder"));
    // Links are judged by what they point to. A package must be a folder as well as carry the
    // extension, so the regular file plain.folvara-space is none. The web URL is refused although
    // its path looks like that of a file.
    const struct
    {
        QUrl url;
        bool file, folder, package;
    } cases[] = {
        {tree.url("file.pdf"), true, false, false},
        {tree.url("fileLink"), true, false, false},
        {tree.url("folder"), false, true, false},
        {tree.url("folderLink"), false, true, false},
        {tree.url("lib.folvara-space"), false, true, true},
        {tree.url("drop.folvara-package"), false, true, true},
        {tree.url("plain.folvara-space"), true, false, false},
        {tree.url("missing"), false, false, false},
        {QUrl(QStringLiteral("https://example.com/file.pdf")), false, false, false},
    };
    for (const auto &c : cases) {
        const std::string name = c.url.toString().toStdString();
        EXPECT_EQ(vqIsExistingFile(c.url), c.file) << name;
        EXPECT_EQ(vqIsReadableFile(c.url), c.file) << name;
        EXPECT_EQ(vqIsExistingFolder(c.url), c.folder) << name;
        EXPECT_EQ(vqIsPackage(c.url), c.package) << name;
    }
}

TEST(FileUrlPredicates, UnreadableFileExistsButIsNotReadable)
{
    if (testenv::rerunAsUnprivilegedUser())
        return; // root reads every file
    FileTree tree;
    tree.make({"secret"});
    // With only the write right left, the file can still be found, but opening it for reading
    // fails.
    QFile::setPermissions(tree.path("secret"), QFileDevice::WriteOwner);
    EXPECT_TRUE(vqIsExistingFile(tree.url("secret")));
    EXPECT_FALSE(vqIsReadableFile(tree.url("secret")));
}

TEST(EnsureFolder, CreatesMissingFoldersAndLeavesExistingItems)
{
    FileTree tree;
    tree.make({"file"});
    const QUrl nested = tree.url("a/b/c");
    EXPECT_EQ(vqEnsureFolder(nested), nested);
    EXPECT_TRUE(QFileInfo(nested.toLocalFile()).isDir());
    EXPECT_NO_THROW(vqEnsureFolder(nested));

    // Whatever already exists at the path is left alone, even a file where a folder was asked for,
    // and no error is thrown.
    EXPECT_NO_THROW(vqEnsureFolder(tree.url("file")));
    EXPECT_TRUE(QFileInfo(tree.path("file")).isFile());

    // Only the parent folders are made; the file itself must not appear.
    vqEnsureFolderForFile(tree.url("x/y/z.pdf"));
    EXPECT_TRUE(QFileInfo(tree.path("x/y")).isDir());
    EXPECT_FALSE(QFileInfo::exists(tree.path("x/y/z.pdf")));
}

TEST(EnsureFolder, ThrowsFileSystemErrorWhenAFileIsInTheWay)
{
    FileTree tree;
    tree.make({"file"});
    LogCapture log;
    try {
        // A folder cannot be made below a regular file, so the system call fails and its error
        // number travels in the exception.
        vqEnsureFolder(tree.url("file/sub"));
        FAIL() << "no error thrown";
    } catch (const platform::FileError &error) {
        EXPECT_EQ(error.code(), platform::FileError::Code::folderCreationFailed);
        EXPECT_NE(error.systemError(), 0);
    }
    EXPECT_THROW(vqEnsureFolderForFile(tree.url("file/sub/z.pdf")), platform::FileError);
    // This failure is reported by the exception alone; the web URL in the next test is also
    // logged.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(EnsureFolder, RefusesWebUrlWithErrorLine)
{
    const QUrl web(QStringLiteral("https://example.com/folder"));
    for (const bool forFile : {false, true}) {
        LogCapture log;
        try {
            // The cast to void gives both branches the same type, since vqEnsureFolder returns the
            // URL and vqEnsureFolderForFile returns nothing.
            forFile ? vqEnsureFolderForFile(web) : void(vqEnsureFolder(web));
            FAIL() << "no error thrown";
        } catch (const VqThrowException &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("https://example.com/folder is not a file URL"));
            EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {error.message()});
        }
    }
}

// Gives each test a fresh tree with system files, hidden items, a package and a link. It needs a
// case-sensitive file system: a.tmp and a.TMP, or Thumbs.db and THUMBS.DB, must be separate files
// for the counts to hold.
class FileCounting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.make({"a.txt", "Thumbs.db", "desktop.ini", "a.tmp", "THUMBS.DB", "a.TMP", ".hidden",
                   ".hiddenFolder/inner.txt", "sub/b.txt", "sub/empty/", "lib.folvara-space/c.txt",
                   "lib.folvara-space/.d"});
        tree.link("link", tree.path("a.txt"));
    }
    FileTree tree;
};

TEST_F(FileCounting, SkipsSystemFilesCaseSensitivelyAndEntersPackages)
{
    LogCapture log;
    // a.txt, THUMBS.DB, a.TMP, sub/b.txt, lib.folvara-space/c.txt
    EXPECT_EQ(vqCountFilesRecursively(QUrl::fromLocalFile(tree.root()), true), 5);
    // Without skipping hidden items, .hidden, .hiddenFolder/inner.txt and lib.folvara-space/.d
    // join the five. Thumbs.db, desktop.ini, a.tmp and the link stay out in both modes.
    EXPECT_EQ(vqCountFilesRecursively(QUrl::fromLocalFile(tree.root()), false), 8);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FileCounting, MissingFolderCountsZeroWithWarning)
{
    LogCapture log;
    EXPECT_EQ(vqCountFilesRecursively(tree.url("missing"), false), 0);
    // A URL that is not a local file counts zero silently, so the single warning below comes from
    // the missing folder.
    EXPECT_EQ(vqCountFilesRecursively(QUrl(QStringLiteral("https://example.com/")), false), 0);
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#sync #count Error accessing ")
                                       + tree.url("missing").toString() + QStringLiteral(": ")))
        << warnings[0].toStdString();
}

TEST_F(FileCounting, UnreadableSubFolderIsSkippedWithWarning)
{
    if (testenv::rerunAsUnprivilegedUser())
        return; // root reads every folder
    QFile::setPermissions(tree.path("sub"), QFileDevice::WriteOwner);
    LogCapture log;
    const qint64 count = vqCountFilesRecursively(QUrl::fromLocalFile(tree.root()), true);
    // The rights are restored before the checks, so the folder can be entered and removed again
    // even if one of them fails.
    QFile::setPermissions(tree.path("sub"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The five of the full tree less sub/b.txt; one folder that cannot be read does not stop the
    // count.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
}

TEST(VisibleFiles, LeavesOutIconHiddenLinksAndPackageContents)
{
    FileTree tree;
    tree.make({"Icon", "icon", "a.pdf", ".hidden.pdf", ".git/x.pdf", "sub/c.pdf", "sub/Icon",
               "drop.folvara-package/Files/x.pdf", "lib.folvara-space/info.json"});
    tree.link("link.pdf", tree.path("a.pdf"));
    LogCapture log;
    // "Icon" is left out by its exact spelling, at the top and in sub, while "icon" stays.
    // Packages add neither themselves nor their contents, and the link to a.pdf does not bring
    // that file in twice. The comparison fixes the order as well.
    EXPECT_EQ(relativePaths(tree, vqListAllVisibleFiles(QUrl::fromLocalFile(tree.root()))),
              (QStringList {"a.pdf", "icon", "sub/c.pdf"}));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(VisibleFiles, MissingFolderListsNothingWithWarning)
{
    FileTree tree;
    LogCapture log;
    EXPECT_TRUE(vqListAllVisibleFiles(tree.url("missing")).isEmpty());
    const QStringList warnings = log.messages(VqLogLevel_warning);
    // ASSERT, not EXPECT, because the next line reads the first element and an empty list has
    // none.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#files Error accessing ")));
    EXPECT_TRUE(log.lines().front().function.contains(QStringLiteral("vqListAllVisibleFiles")));
}

TEST(AnyValueConversion, PathFromAny)
{
    // Text passes through unchanged, even relative or null: a null string gives a null string,
    // which is not the same as nothing. A URL gives a path only when it is local, and bytes are
    // not read as text.
    const struct
    {
        QVariant value;
        std::optional<QString> expected;
    } cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/a/b c")), QStringLiteral("/a/b c")},
        {QUrl(QStringLiteral("https://example.com/a")), std::nullopt},
        {QStringLiteral("x/y"), QStringLiteral("x/y")},
        {QString(), QString()},
        {QVariant(), std::nullopt},
        {QVariant(5), std::nullopt},
        {QByteArray("/a/b"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vqPathFromAny(c.value), c.expected) << c.value.typeName();
}

TEST(AnyValueConversion, FileUrlFromAny)
{
    // The file does not exist, which shows that the conversion does not look for it on disk.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/no/such/file.pdf"));
    // Unlike vqPathFromAny, an empty string gives nothing here, and a relative path is completed
    // from the current folder.
    const struct
    {
        QVariant value;
        std::optional<QUrl> expected;
    } cases[] = {
        {file, file},
        {QStringLiteral("/no/such/file.pdf"), file},
        {QStringLiteral("rel/file.pdf"),
         QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/rel/file.pdf"))},
        {QString(), std::nullopt},
        {QUrl(QStringLiteral("https://example.com/a")), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(5), std::nullopt},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(vqFileURLFromAny(c.value), c.expected) << c.value.typeName();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AnyValueConversion, BytesThatAreNoBookmarkGiveNothingAndOneWarning)
{
    // A plain path without the prefix, a prefix followed by a relative path, bytes that are not
    // valid UTF-8, and no bytes at all: each must fail with exactly one warning instead of giving
    // a wrong URL.
    for (const QByteArray &bytes :
         {QByteArray("/no/such/file"), QByteArray("folvara-bookmark:1:rel"),
          QByteArray("folvara-bookmark:1:/a\xff\xfe"), QByteArray()}) {
        LogCapture log;
        EXPECT_EQ(vqFileURLFromAny(bytes), std::nullopt) << bytes.constData();
        const QStringList warnings = log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("vqFileURL bookmark extraction for ")));
        EXPECT_TRUE(warnings[0].contains(QStringLiteral(" failed: ")));
    }
}

TEST(Bookmarks, RoundTripToTheSameFileUrl)
{
    FileTree tree;
    // The blank and the non-ASCII letter show that the name survives being stored as bytes.
    tree.make({"Watched Folder ä/"});
    const QUrl folder = tree.url("Watched Folder ä");
    LogCapture log;
    const std::optional<QByteArray> bookmark = vqFileSecureBookmarkData(folder);
    ASSERT_TRUE(bookmark.has_value());
    EXPECT_EQ(vqFileURLFromAny(*bookmark), folder);
    // Stored bookmarks outlive a missing drive: the URL comes back, existing or not.
    QDir(folder.toLocalFile()).removeRecursively();
    EXPECT_EQ(vqFileURLFromAny(*bookmark), folder);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(Bookmarks, NothingForAbsentWebOrMissingItems)
{
    // No URL at all simply gives no bookmark; the logging checks cover just the web URL and the
    // missing item.
    EXPECT_EQ(vqFileSecureBookmarkData(std::nullopt), std::nullopt);
    FileTree tree;
    // A bookmark can be made only for a local item that exists at that moment, although one made
    // earlier still resolves after its folder is gone.
    for (const QUrl &url : {QUrl(QStringLiteral("https://example.com/a")), tree.url("missing")}) {
        LogCapture log;
        EXPECT_EQ(vqFileSecureBookmarkData(url), std::nullopt);
        const QStringList warnings = log.messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("vqFileSecureBookmark creation for ")
                                           + url.toString() + QStringLiteral(" failed: ")));
    }
}

} // namespace
