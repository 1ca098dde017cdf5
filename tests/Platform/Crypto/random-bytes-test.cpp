/*
 * Checks how random bytes are drawn from a list of sources tried in order, using fake sources with
 * known output, and then tries the two real ones. One fake fails after writing half the buffer,
 * the other fills it with a fixed pattern, so the result shows which source it came from.
 */
#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/random-bytes.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using platform::CryptoError;
using namespace platform::crypto;

// Shared by the tests in this file, so a test that checks it sets it to 0 first.
int failingCalls = 0;

bool failingSource(unsigned char *buffer, std::size_t size)
{
    ++failingCalls;
    // Leaves partial output behind, as a real source may.
    std::memset(buffer, 0x11, size / 2);
    return false;
}

bool patternSource(unsigned char *buffer, std::size_t size)
{
    std::memset(buffer, 0xab, size);
    return true;
}

CryptoError::Code thrownCode(qsizetype count, std::span<const RandomSource> sources)
{
    try {
        randomBytesFromSources(count, sources);
    } catch (const CryptoError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no error thrown";
    return {};
}

TEST(RandomBytes, FallsBackToNextCryptographicSourceOnlyWhole)
{
    failingCalls = 0;
    const std::array<RandomSource, 2> sources {failingSource, patternSource};
    // The failing source has already written 32 bytes of 0x11; 64 bytes of 0xab prove that none of
    // them survive.
    EXPECT_EQ(randomBytesFromSources(64, sources), QByteArray(64, '\xab'));
    EXPECT_EQ(failingCalls, 1);
}

TEST(RandomBytes, ThrowsWhenEverySourceFails)
{
    const std::array<RandomSource, 2> sources {failingSource, failingSource};
    EXPECT_EQ(thrownCode(16, sources), CryptoError::Code::randomSourceUnavailable);
    // These sources would fail too, so this code shows that a negative count is reported ahead of
    // any source failure.
    EXPECT_EQ(thrownCode(-1, sources), CryptoError::Code::invalidByteCount);
}

TEST(RandomBytes, ZeroCountAsksNoSource)
{
    failingCalls = 0;
    const std::array<RandomSource, 1> sources {failingSource};
    // The only source fails, so asking it would throw instead of returning an empty array.
    EXPECT_TRUE(randomBytesFromSources(0, sources).isEmpty());
    EXPECT_EQ(failingCalls, 0);
}

TEST(RandomBytes, BothRealSourcesFillLargeBuffers)
{
    for (const RandomSource source : {openSslRandomSource, kernelRandomSource}) {
        // Starts as zeros, so a source that reports success but stops well short leaves a zero run
        // to find.
        QByteArray bytes(1 << 20, '\0');
        ASSERT_TRUE(
            source(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size())));
        // A zero run of 64 bytes in a million random ones has a chance of about 2^-500.
        EXPECT_FALSE(bytes.contains(QByteArray(64, '\0')));
    }
    EXPECT_NE(randomBytes(16), randomBytes(16));
}

} // namespace
