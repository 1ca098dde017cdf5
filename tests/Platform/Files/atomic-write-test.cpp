/*
 * Checks that a file is replaced whole or not at all: new content is gathered in a temporary file
 * beside the target and takes its place at commit. The tests cover the one-call function and the
 * writer that takes parts, along with permissions, the record of the program's own writes, and
 * failures. Folder listings taken afterwards show that no temporary file remains. A last test
 * checks the errors of plain reading.
 */
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"
#include "Platform/Files/own-write-filter.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using platform::FileError;
using platform::writeFileAtomically;

// Includes hidden entries, so a temporary file whose name starts with a dot would be noticed, and
// sorts by name to give a fixed order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/file.dat");
    // Longer than the second version, so a rewrite in place without truncation would leave a
    // visible tail.
    writeFileAtomically(target, "first version, longer than the second");
    writeFileAtomically(target, "second");
    EXPECT_EQ(platform::readFile(target), QByteArray("second"));
    // Empty data must give an empty file, not remove the target or leave the old content.
    writeFileAtomically(target, QByteArray());
    EXPECT_EQ(platform::readFile(target), QByteArray());
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("file.dat")});
}

TEST(AtomicWrite, WithoutReplacingAnExistingTargetIsRefusedAndKept)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/new.dat");
    // Nothing is there yet, so the option does not stand in the way; only the second call meets an
    // existing file.
    writeFileAtomically(target, "first", {.replaceExisting = false});
    try {
        writeFileAtomically(target, "second", {.replaceExisting = false});
        // FAIL records the failure and returns from the test; it throws nothing that the catch
        // below could swallow.
        FAIL() << "an existing file was replaced";
    } catch (const FileError &error) {
        EXPECT_EQ(error.code(), FileError::Code::writeFailed);
        EXPECT_EQ(error.systemError(), EEXIST);
    }
    EXPECT_EQ(platform::readFile(target), QByteArray("first"));
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("new.dat")});
}

TEST(AtomicWrite, KeepsThePermissionsOfTheFileItReplaces)
{
    const QString target = testenv::makeTempFolder(QStringLiteral("atomic")) + QStringLiteral("/p");
    writeFileAtomically(target, "one");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Read back instead of compared with the flags set above, because on Unix Qt also reports the
    // current user's rights, which would make the two differ.
    const QFileDevice::Permissions restricted = QFile::permissions(target);
    writeFileAtomically(target, "two");
    EXPECT_EQ(QFile::permissions(target), restricted);
    EXPECT_FALSE(QFile::permissions(target) & QFileDevice::ReadOther);
}

TEST(AtomicWrite, NotesTheFoldersItMakesAndTheFileItPlacesAsOwn)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/a/b/file.dat");
    platform::OwnWriteFilter own;
    // Neither "a" nor "a/b" exists, so both are made on the way and must be noted along with the
    // file.
    writeFileAtomically(target, "data", {.createParentFolders = true, .ownWrites = &own});
    EXPECT_TRUE(own.isOwn(folder + QStringLiteral("/a")));
    EXPECT_TRUE(own.isOwn(folder + QStringLiteral("/a/b")));
    EXPECT_TRUE(own.isOwn(target));
    EXPECT_FALSE(own.isOwn(folder)) << "existed before";

    // Someone else writing the file in place makes it theirs again.
    QFile file(target);
    // Appending changes the very file that was noted, so path alone cannot be what makes it count
    // as own.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    EXPECT_FALSE(own.isOwn(target));
}

TEST(AtomicWrite, FailureLeavesTheTargetAndNoTemporaryFile)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/taken");
    // A folder that is not empty stands at the target path, so a file cannot take its place.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    try {
        writeFileAtomically(target, "data");
        FAIL() << "replaced a folder";
    } catch (const FileError &error) {
        EXPECT_EQ(error.code(), FileError::Code::writeFailed);
        // The system's reason must come along; which one it is stays open here.
        EXPECT_NE(error.systemError(), 0);
    }
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("taken")});
    EXPECT_EQ(entries(target), QStringList {QStringLiteral("inside")});

    // A plain file now stands where the next write needs a folder, so that write fails while
    // making folders, with a code of its own.
    writeFileAtomically(folder + QStringLiteral("/plain"), "x");
    try {
        writeFileAtomically(folder + QStringLiteral("/plain/below"), "data");
        FAIL() << "wrote below a file";
    } catch (const FileError &error) {
        EXPECT_EQ(error.code(), FileError::Code::folderCreationFailed);
    }
    EXPECT_EQ(platform::readFile(folder + QStringLiteral("/plain")), QByteArray("x"));
}

TEST(AtomicWrite, PartsReachTheTargetOnlyAtCommitAndAnUncommittedWriterLeavesTheOldFile)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("atomic"));
    const QString target = folder + QStringLiteral("/parts.dat");
    writeFileAtomically(target, "old");
    {
        platform::AtomicFileWriter writer(target);
        writer.append("one, ");
        writer.append(QByteArray());
        writer.append("two");
        // Until the commit, readers of the target still get the complete old content.
        EXPECT_EQ(platform::readFile(target), QByteArray("old"));
        EXPECT_EQ(entries(folder).size(), 2) << "the temporary file beside the target";
        writer.commit();
        EXPECT_THROW(writer.append("late"), FileError) << "a committed writer is done";
    }
    EXPECT_EQ(platform::readFile(target), QByteArray("one, two"));

    {
        // Going out of scope without a commit must remove the temporary file and leave the target
        // as it was.
        platform::AtomicFileWriter abandoned(target);
        abandoned.append("never placed");
    }
    EXPECT_EQ(platform::readFile(target), QByteArray("one, two"));
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("parts.dat")});

    // The constructor itself must throw when the folder is missing and may not be made, so the
    // caller learns of it before appending anything.
    EXPECT_THROW(platform::AtomicFileWriter(folder + QStringLiteral("/missing/x"),
                                            {.createParentFolders = false}),
                 FileError);
    EXPECT_EQ(entries(folder), QStringList {QStringLiteral("parts.dat")});
}

TEST(FileIo, ReadErrorsCarryTheSystemReason)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("io"));
    // A missing file and a folder fail for different reasons, yet both must give the same code
    // with a system error set.
    for (const QString &path : {folder + QStringLiteral("/missing"), folder}) {
        try {
            platform::readFile(path);
            FAIL() << path.toStdString();
        } catch (const FileError &error) {
            EXPECT_EQ(error.code(), FileError::Code::readFailed);
            EXPECT_NE(error.systemError(), 0);
        }
    }
    EXPECT_THROW(platform::fileSize(folder + QStringLiteral("/missing")), FileError);
}

} // namespace
