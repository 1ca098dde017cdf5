/*
 * Inflates compressed fixtures and compares them with their plain counterparts, then checks which
 * error code bad input gives. One function takes both gzip and zlib streams, without being told
 * which it gets.
 */
#include "Platform/Foundation/data-inflate.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray fixture(const QString &name)
{
    return testenv::fixtureBytes(QStringLiteral("script/") + name);
}
} // namespace

TEST(DataInflateTest, ReadsGzipAndZlibStreams)
{
    EXPECT_EQ(platform::inflatedData(fixture(QStringLiteral("engine-test.bin"))),
              fixture(QStringLiteral("engine-test.js")));
    EXPECT_EQ(platform::inflatedData(fixture(QStringLiteral("zlib-stream.bin"))),
              fixture(QStringLiteral("zlib-stream.js")));
    // What follows the end of the stream does not belong to it.
    EXPECT_EQ(platform::inflatedData(fixture(QStringLiteral("zlib-stream.bin")) + "trailing"),
              fixture(QStringLiteral("zlib-stream.js")));
}

TEST(DataInflateTest, RefusesDamagedAndTruncatedStreams)
{
    const QByteArray gzip = fixture(QStringLiteral("engine-test.bin"));
    // Turns the outcome into a value: the error's code, or nullopt when inflation succeeds, so an
    // unexpected success fails the comparison too.
    const auto codeOf = [](const QByteArray &bytes) {
        try {
            platform::inflatedData(bytes);
        } catch (const platform::InflateError &error) {
            return std::optional(error.code());
        }
        return std::optional<platform::InflateError::Code>();
    };
    using Code = platform::InflateError::Code;
    EXPECT_EQ(codeOf(QByteArrayLiteral("plain text")), Code::corruptData);
    EXPECT_EQ(codeOf(gzip.left(gzip.size() / 2)), Code::truncatedData);
    // No bytes at all count as a stream cut short, not as a corrupt one.
    EXPECT_EQ(codeOf(QByteArray()), Code::truncatedData);
    QByteArray damaged = gzip;
    // XOR with 0x55 flips four bits, so the byte changes whatever it was. The length stays the
    // same, which rules out truncation as the cause.
    damaged[gzip.size() / 2] = char(damaged[gzip.size() / 2] ^ 0x55);
    EXPECT_EQ(codeOf(damaged), Code::corruptData);
}
