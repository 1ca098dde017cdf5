#include "Database/Storage/storage-system.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Each version fills the whole file with one letter, so any mixture or short file shows.
constexpr qsizetype versionSize = 8 * 1024 * 1024;
const QString writerFolderVariable = QStringLiteral("FOLVARA_CRASH_WRITER_FOLDER");
const QStringList filePath {QStringLiteral("assets"), QStringLiteral("c"), QStringLiteral("1"),
                            QStringLiteral("1.dat")};

// The writer, run only as the child of the test below: it rewrites one file through the
// storage without end, alternating two versions, until it is killed.
TEST(StorageCrashWriter, DISABLED_WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable(writerFolderVariable.toLatin1().constData());
    ASSERT_FALSE(folder.isEmpty());
    VqStorageSystem storage(QUrl::fromLocalFile(folder));
    const QByteArray versions[] = {QByteArray(versionSize, 'a'), QByteArray(versionSize, 'b')};
    storage.writeRaw(filePath, versions[0]);
    std::fputs("WRITER-READY\n", stdout);
    std::fflush(stdout);
    for (int round = 1;; ++round)
        storage.writeRaw(filePath, versions[round % 2]);
}

TEST(StorageCrash, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    int killedMidWrite = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString folder = testenv::makeTempFolder(QStringLiteral("crash"));
        QProcess writer;
        QByteArray output;
        ASSERT_TRUE(testenv::startSelfAsChild(
            writer, QStringLiteral("StorageCrashWriter.DISABLED_WritesUntilKilled"),
            {{writerFolderVariable, folder}}, output))
            << output.toStdString();

        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        writer.kill(); // SIGKILL: no clean-up of any kind runs
        ASSERT_TRUE(writer.waitForFinished(30000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        QFile file(folder + QStringLiteral("/assets/c/1/1.dat"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(bytes.size(), versionSize) << "attempt " << attempt;
        const char letter = bytes.front();
        EXPECT_TRUE(letter == 'a' || letter == 'b');
        EXPECT_EQ(bytes.count(letter), versionSize) << "a mixed file, attempt " << attempt;
        // The writer's unfinished temporary file shows that the kill met a write under way.
        killedMidWrite += !QDir(folder + QStringLiteral("/assets/c/1"))
                               .entryList({QStringLiteral(".1.dat.*")}, QDir::Files | QDir::Hidden)
                               .isEmpty();
    }
    EXPECT_GT(killedMidWrite, 0);
}

} // namespace
