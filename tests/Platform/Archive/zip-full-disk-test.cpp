#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/zip-writer.h"
#include "support/full-disk.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// An archive that cannot be written on a full disk, with entries or empty (which is written
// apart from the archive library): an error, and the archive of before stays whole.
TEST(ZipFullDisk, AnArchiveThatCannotBeWrittenLeavesTheOldOne)
{
    const QString full = testenv::makeTempFolder(QStringLiteral("full"));
    QFile file(full + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'a'));
    file.close();
    const QString empty = testenv::makeTempFolder(QStringLiteral("empty"));
    const QString out = testenv::makeTempFolder(QStringLiteral("out"));
    const QString archive = out + QStringLiteral("/l.zip");
    platform::zipFolderContents(full, archive);
    const QByteArray old = testenv::fileBytes(archive);
    ASSERT_FALSE(old.isEmpty());

    for (const QString &folder : {full, empty}) {
        SCOPED_TRACE(folder.toStdString());
        FullDisk disk;
        if (!disk.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        EXPECT_THROW(platform::zipFolderContents(folder, archive), platform::ArchiveError);
        disk.release();
        EXPECT_EQ(testenv::fileBytes(archive), old);
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList {"l.zip"});
    }
}
