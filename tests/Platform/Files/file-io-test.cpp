// Whole-file reads take regular files only, and never more than their reader accepts: a pipe
// must not block its reader, a device must not flood it.
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"
#include "support/test-environment.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::FileError;

// What a read of the path ends with, run on a thread of its own so that a read that blocks
// fails the test instead of hanging it. A reader still stuck after the time is freed by
// opening the pipe's other end and closing it again, which ends its read.
std::optional<FileError> readFailure(const QString &path, const platform::ReadOptions &options = {})
{
    auto read = std::async(std::launch::async, [path, options]() -> std::optional<FileError> {
        try {
            platform::readFile(path, options);
        } catch (const FileError &error) {
            return error;
        }
        return std::nullopt;
    });
    if (read.wait_for(5s) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        read.wait();
        ADD_FAILURE() << "the read of " << path.toStdString() << " blocked";
    }
    return read.get();
}

TEST(FileIo, OnlyRegularFilesAreRead)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("io"));
    const QString fifo = folder + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkedDevice = folder + QStringLiteral("/zero.dat");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkedDevice));

    for (const QString &path :
         {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"), linkedDevice, folder}) {
        SCOPED_TRACE(path.toStdString());
        const auto failure = readFailure(path);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), FileError::Code::readFailed);
        EXPECT_NE(failure->systemError(), 0);
    }
    // Nor in pieces (the reader gives up after a megabyte, should the device be read).
    qint64 total = 0;
    EXPECT_THROW(platform::readFileInChunks(QStringLiteral("/dev/zero"), 4096,
                                            [&](QByteArrayView chunk) {
                                                total += chunk.size();
                                                if (total > (1 << 20))
                                                    throw std::runtime_error("flooded");
                                            }),
                 FileError);
}

TEST(FileIo, AFileAboveTheStatedSizeIsRefused)
{
    const QString path = testenv::makeTempFolder(QStringLiteral("io")) + QStringLiteral("/f");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();

    struct Case
    {
        qint64 maximum;
        bool read;
    };
    for (const Case c : {Case {100, true}, Case {1000, true}, Case {99, false}, Case {0, false}}) {
        SCOPED_TRACE(c.maximum);
        const auto failure = readFailure(path, {.maximumSize = c.maximum});
        EXPECT_EQ(!failure, c.read);
        if (failure) {
            EXPECT_EQ(failure->systemError(), EFBIG);
        }
    }
    EXPECT_EQ(platform::readFile(path, {.maximumSize = 100}), QByteArray(100, 'x'));
    // An empty file under a cap of nothing.
    QFile::resize(path, 0);
    EXPECT_EQ(platform::readFile(path, {.maximumSize = 0}), QByteArray());
    // A sparse file far above the cap is refused without reading it.
    ASSERT_TRUE(QFile::resize(path, qint64(64) << 30));
    const auto huge = readFailure(path);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->systemError(), EFBIG);
}

} // namespace
