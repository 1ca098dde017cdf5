/*
 * Exercises QebFileManager on real files: making, listing, moving and copying folders, reading
 * tags, recognising packages and handing out temporary names. The fixture gives a test its own
 * root folder, and the tests build their input there with write, call the manager with local URLs
 * and look at the disk afterwards. Failures show up as false, an empty list or no value, and
 * several tests also check that a refused call left the disk as it was. The tests for temporary
 * names create managers of their own, since each manager has its own temporary folder.
 */
#include "Platform/QebKit/qeb-file-manager.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

using platform::QebFileManager;

// The test framework builds a new object for each test, so root is set up afresh, while manager
// refers to the one default manager that the tests share.
class QebFileManagerTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    void write(const QString &relative, const QByteArray &content) const
    {
        // The parent folders come first, because opening a file for writing does not create them.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        // A failure here leaves just this helper; the calling test runs on with the file missing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        // The marker keeps a file that cannot be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The canonical path has its symbolic links resolved, so it can be compared as text with paths
    // that the manager or Qt report.
    QString root = QFileInfo(testenv::makeTempFolder(QStringLiteral("qeb"))).canonicalFilePath();
    QebFileManager &manager = QebFileManager::defaultManager();
};

TEST_F(QebFileManagerTest, MakeDirsGivesFolderOrNone)
{
    write(QStringLiteral("file"), "x");
    EXPECT_EQ(manager.qkMakeDirs(url(QStringLiteral("a/b/c"))), url(QStringLiteral("a/b/c")));
    EXPECT_TRUE(manager.qkIsDir(url(QStringLiteral("a/b/c"))));
    // Asking for a folder that already exists succeeds and gives the same URL.
    EXPECT_EQ(manager.qkMakeDirs(url(QStringLiteral("a/b/c"))), url(QStringLiteral("a/b/c")));
    // A file already holds this name, and in the next case a file stands where a parent folder is
    // needed. A URL that is not local gives no folder either.
    EXPECT_EQ(manager.qkMakeDirs(url(QStringLiteral("file"))), std::nullopt);
    EXPECT_EQ(manager.qkMakeDirs(url(QStringLiteral("file/sub"))), std::nullopt);
    EXPECT_EQ(manager.qkMakeDirs(QUrl(QStringLiteral("https://example.com/a"))), std::nullopt);
}

TEST_F(QebFileManagerTest, IsDirIsFileAndListDir)
{
    write(QStringLiteral("f/b.pdf"), "x");
    write(QStringLiteral("f/.hidden"), "x");
    QDir().mkpath(path(QStringLiteral("f/a")));
    EXPECT_TRUE(manager.qkIsDir(url(QStringLiteral("f"))));
    EXPECT_FALSE(manager.qkIsFile(url(QStringLiteral("f"))));
    EXPECT_TRUE(manager.qkIsFile(url(QStringLiteral("f/b.pdf"))));
    EXPECT_FALSE(manager.qkIsDir(url(QStringLiteral("f/b.pdf"))));
    // A missing path is neither a file nor a folder, so a false answer from one query does not
    // imply the other.
    EXPECT_FALSE(manager.qkIsFile(url(QStringLiteral("missing"))));
    EXPECT_FALSE(manager.qkIsDir(url(QStringLiteral("missing"))));
    // The list holds bare names, includes hidden entries and subfolders, and is sorted: "a" comes
    // before "b.pdf" although it was made later.
    EXPECT_EQ(manager.qkListDir(url(QStringLiteral("f"))), (QStringList {".hidden", "a", "b.pdf"}));
    EXPECT_TRUE(manager.qkListDir(url(QStringLiteral("missing"))).isEmpty());
}

TEST_F(QebFileManagerTest, MoveNeverReplaces)
{
    write(QStringLiteral("a.pdf"), "a");
    write(QStringLiteral("b.pdf"), "b");
    write(QStringLiteral("folder/inner"), "i");
    // The target exists, so the move is refused and the target keeps its content.
    EXPECT_FALSE(manager.qkMove(url(QStringLiteral("a.pdf")), url(QStringLiteral("b.pdf"))));
    EXPECT_EQ(read(QStringLiteral("b.pdf")), "b");
    QDir().mkpath(path(QStringLiteral(".FolvaraTrash")));
    // Moving the same source again also shows that the refused move left it in place.
    EXPECT_TRUE(
        manager.qkMove(url(QStringLiteral("a.pdf")), url(QStringLiteral(".FolvaraTrash/a.pdf"))));
    EXPECT_EQ(read(QStringLiteral(".FolvaraTrash/a.pdf")), "a");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.pdf"))));
    // A folder moves with what it contains.
    EXPECT_TRUE(manager.qkMove(url(QStringLiteral("folder")), url(QStringLiteral("moved"))));
    EXPECT_EQ(read(QStringLiteral("moved/inner")), "i");
    EXPECT_FALSE(manager.qkMove(url(QStringLiteral("missing")), url(QStringLiteral("x"))));
}

TEST_F(QebFileManagerTest, ForceCopyReplacesFilesAndFolders)
{
    write(QStringLiteral("new.scpt"), "new");
    write(QStringLiteral("installed.scpt"), "old");
    ASSERT_TRUE(manager.qkForceCopy(url(QStringLiteral("new.scpt")),
                                    url(QStringLiteral("installed.scpt"))));
    EXPECT_EQ(read(QStringLiteral("installed.scpt")), "new");
    EXPECT_EQ(read(QStringLiteral("new.scpt")), "new");

    write(QStringLiteral("src/a"), "a");
    write(QStringLiteral("src/sub/.b"), "b");
    ASSERT_TRUE(QFile::link(QStringLiteral("a"), path(QStringLiteral("src/link"))));
    write(QStringLiteral("dst/stale"), "s");
    ASSERT_TRUE(manager.qkForceCopy(url(QStringLiteral("src")), url(QStringLiteral("dst"))));
    EXPECT_EQ(read(QStringLiteral("dst/a")), "a");
    EXPECT_EQ(read(QStringLiteral("dst/sub/.b")), "b");
    // The link was made with the relative target "a", so its copy must resolve inside dst. Had the
    // copy stored the full path, it would still point into src.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("dst/link"))).symLinkTarget(),
              path(QStringLiteral("dst/a")));
    // The old folder is replaced and not merged with the new one, so its leftover file is gone.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dst/stale"))));

    // A folder over a file and a file over a folder.
    ASSERT_TRUE(
        manager.qkForceCopy(url(QStringLiteral("src")), url(QStringLiteral("installed.scpt"))));
    // This name belonged to a file until now; the next copy goes the other way, since dst is a
    // folder by then.
    EXPECT_EQ(read(QStringLiteral("installed.scpt/a")), "a");
    ASSERT_TRUE(manager.qkForceCopy(url(QStringLiteral("new.scpt")), url(QStringLiteral("dst"))));
    EXPECT_EQ(read(QStringLiteral("dst")), "new");

    // Only the items themselves are left: no copies or parked items beside them.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList {"dst", "installed.scpt", "new.scpt", "src"}));
}

TEST_F(QebFileManagerTest, FailedForceCopyKeepsTheOldItem)
{
    write(QStringLiteral("installed.scpt"), "old");
    EXPECT_FALSE(
        manager.qkForceCopy(url(QStringLiteral("missing")), url(QStringLiteral("installed.scpt"))));
    // The old item must survive when the source cannot be copied, so it may not be lost before the
    // copy has succeeded.
    EXPECT_EQ(read(QStringLiteral("installed.scpt")), "old");
    write(QStringLiteral("src/a"), "a");
    // Copying a folder into itself would keep meeting its own copy; the call is refused and leaves
    // nothing at the target.
    EXPECT_FALSE(manager.qkForceCopy(url(QStringLiteral("src")), url(QStringLiteral("src/inner"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("src/inner"))));
    EXPECT_FALSE(manager.qkForceCopy(url(QStringLiteral("installed.scpt")),
                                     url(QStringLiteral("no/such/folder/x"))));
    // Hidden entries are listed as well, so a half-made copy with a dot name would show up. The
    // missing parent folders of the last target were not created either.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList {"installed.scpt", "src"}));
}

TEST_F(QebFileManagerTest, FileTagNamesReadTheDesktopTagAttribute)
{
    write(QStringLiteral("tagged.pdf"), "x");
    write(QStringLiteral("plain.pdf"), "x");
    // The system call takes the path as bytes in the file system's encoding, not as a QString.
    const QByteArray file = QFile::encodeName(path(QStringLiteral("tagged.pdf")));
    // Names are separated by commas. The space before the second name is to be trimmed, and the
    // empty name between the two commas is to be dropped, which leaves three.
    const QByteArray tags = "Steuer 2024, Büro,,Rechnung";
    // Some file systems do not support user attributes; the test is then skipped, as there is
    // nothing to read back.
    if (::setxattr(file.constData(), "user.xdg.tags", tags.constData(), size_t(tags.size()), 0)
        != 0)
        GTEST_SKIP() << "the temporary file system keeps no user attributes (errno " << errno
                     << ")";
    EXPECT_EQ(manager.qkFileTagNames(url(QStringLiteral("tagged.pdf"))),
              (QStringList {"Steuer 2024", "Büro", "Rechnung"}));
    // No attribute and no file both give an empty list.
    EXPECT_TRUE(manager.qkFileTagNames(url(QStringLiteral("plain.pdf"))).isEmpty());
    EXPECT_TRUE(manager.qkFileTagNames(url(QStringLiteral("missing.pdf"))).isEmpty());
}

TEST_F(QebFileManagerTest, InsideFilePackageMeansBelowAPackage)
{
    QDir().mkpath(path(QStringLiteral("lib.folvara-space/assets/C")));
    QDir().mkpath(path(QStringLiteral("plain/folder")));
    EXPECT_TRUE(manager.qkIsInsideFilePackage(url(QStringLiteral("lib.folvara-space/assets"))));
    EXPECT_TRUE(manager.qkIsInsideFilePackage(url(QStringLiteral("lib.folvara-space/assets/C"))));
    // This path resolves to x.pdf directly in the package. No such file was created, so the answer
    // does not depend on the item existing.
    EXPECT_TRUE(
        manager.qkIsInsideFilePackage(url(QStringLiteral("lib.folvara-space/assets/../x.pdf"))));
    // The package folder itself does not count as inside, just what lies below it.
    EXPECT_FALSE(manager.qkIsInsideFilePackage(url(QStringLiteral("lib.folvara-space"))));
    EXPECT_FALSE(manager.qkIsInsideFilePackage(url(QStringLiteral("plain/folder"))));
    EXPECT_FALSE(manager.qkIsInsideFilePackage(
        QUrl(QStringLiteral("https://example.com/a.folvara-space/b"))));
}

TEST_F(QebFileManagerTest, ListsVisibleFilesOrNoneForUnreadableFolder)
{
    write(QStringLiteral("b.pdf"), "x");
    write(QStringLiteral("Icon"), "x");
    write(QStringLiteral("a/c.pdf"), "x");
    write(QStringLiteral("drop.folvara-package/Files/x.pdf"), "x");
    const auto files = manager.qkListAllVisibleFilesInSubFolders(QUrl::fromLocalFile(root));
    ASSERT_TRUE(files.has_value());
    // Two of the four files are left out: the one named "Icon" and the one within the
    // .folvara-package folder, whose content is not listed.
    EXPECT_EQ(*files, (QList<QUrl> {url(QStringLiteral("a/c.pdf")), url(QStringLiteral("b.pdf"))}));

    int errors = 0;
    // The error handler is optional; the call above went without it.
    const auto missing = manager.qkListAllVisibleFilesInSubFolders(
        url(QStringLiteral("missing")), [&](const platform::DirectoryEnumerationError &error) {
            ++errors;
            EXPECT_EQ(error.kind, platform::DirectoryEnumerationError::Kind::access);
        });
    // No value stands for a folder that could not be read, as opposed to a list without files, and
    // the handler is told exactly once.
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(errors, 1);
}

TEST_F(QebFileManagerTest, FoldersOfTheUserAndTheApplication)
{
    const QString dataHome = testenv::homeFolder() + QStringLiteral("/.local/share");
    EXPECT_EQ(manager.qkLibraryFolder(), QUrl::fromLocalFile(dataHome));
    const QUrl support = manager.qkPrivateApplicationSupportFolder();
    EXPECT_EQ(support.toLocalFile(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The added slash makes sure the folder lies below the data folder and is not a sibling whose
    // name merely begins the same way.
    EXPECT_TRUE(support.toLocalFile().startsWith(dataHome + QLatin1Char('/')));
    // The folder has to exist once the call has returned, so callers can write into it.
    EXPECT_TRUE(QFileInfo(support.toLocalFile()).isDir());
}

TEST_F(QebFileManagerTest, TempFileNamesAreNewAndCarryTheSuffix)
{
    QebFileManager own;
    const auto first = own.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    const auto second = own.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    ASSERT_TRUE(first && second);
    // The names differ although no file was created under the first one in between.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->toLocalFile().endsWith(QStringLiteral(".pdf")));
    // Just the name is handed out: the caller creates the file, while the folder around it already
    // exists.
    EXPECT_FALSE(QFileInfo::exists(first->toLocalFile()));
    const QFileInfo folder(QFileInfo(first->toLocalFile()).absolutePath());
    EXPECT_EQ(folder.absolutePath(),
              manager.qkPrivateApplicationSupportFolder().toLocalFile() + QStringLiteral("/tmp"));
    // Names from one manager share a single folder, which lies directly in "tmp".
    EXPECT_EQ(folder.absoluteFilePath(), QFileInfo(second->toLocalFile()).absolutePath());
    EXPECT_TRUE(folder.isDir());

    const auto noSuffix = own.qkPrivateTempFolderFileNameWithSuffix(QString());
    ASSERT_TRUE(noSuffix);
    // An empty suffix adds no trailing dot.
    EXPECT_FALSE(QFileInfo(noSuffix->toLocalFile()).fileName().contains(QLatin1Char('.')));
    // A suffix with path separators could lead out of the temporary folder, so no name is given.
    EXPECT_EQ(own.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("x/../../evil")),
              std::nullopt);
    // This folder lies below the application's support folder and not below root, so the test
    // removes it itself.
    own.qkDestroyPrivateTempFolder();
}

TEST_F(QebFileManagerTest, DestroyRemovesOnlyThisManagersFolder)
{
    QebFileManager own;
    QebFileManager other;
    const auto mine = own.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("steuerimport"));
    const auto theirs = other.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    ASSERT_TRUE(mine && theirs);
    const QString myFolder = QFileInfo(mine->toLocalFile()).absolutePath();
    const QString theirFolder = QFileInfo(theirs->toLocalFile()).absolutePath();
    // Ends the test if both managers shared a folder, as the checks below would then mean nothing.
    ASSERT_NE(myFolder, theirFolder);
    // A real file makes sure that a folder with content is removed, not just an empty one.
    QFile file(mine->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A link inside must be removed, not followed.
    write(QStringLiteral("precious"), "keep");
    // The link leads to root, which holds "precious"; a removal that followed it would delete that
    // file.
    ASSERT_TRUE(QFile::link(root, myFolder + QStringLiteral("/link")));

    own.qkDestroyPrivateTempFolder();
    EXPECT_FALSE(QFileInfo::exists(myFolder));
    EXPECT_TRUE(QFileInfo(theirFolder).isDir());
    EXPECT_EQ(read(QStringLiteral("precious")), "keep");

    // A manager stays usable after its folder was destroyed: the next request creates a folder
    // again.
    const auto again = own.qkPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(QFileInfo(QFileInfo(again->toLocalFile()).absolutePath()).isDir());
    own.qkDestroyPrivateTempFolder();
    // The repeated call is deliberate: destroying when no folder is left must do no harm.
    own.qkDestroyPrivateTempFolder();
    other.qkDestroyPrivateTempFolder();
    EXPECT_FALSE(QFileInfo::exists(theirFolder));
}

} // namespace
