/*
 * Checks PBKDF2 with HMAC-SHA-256 against known outputs and checks the limits on iteration count
 * and key length. The limits are tested through a helper that returns the code of the thrown
 * error, with one argument kept valid while the other is out of range.
 */
#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/pbkdf2.h"

#include <gtest/gtest.h>

namespace {

using platform::CryptoError;
using platform::crypto::pbkdf2HmacSha256;

// RFC 7914, section 11.
TEST(Pbkdf2HmacSha256, MatchesPublishedVectors)
{
    // 64 bytes need two 32-byte SHA-256 blocks, so the joining of blocks is checked as well.
    EXPECT_EQ(pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(pbkdf2HmacSha256("Password", "NaCl", 80000, 64).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(Pbkdf2HmacSha256, AcceptsEmptyPasswordAndSalt)
{
    EXPECT_EQ(pbkdf2HmacSha256(QByteArray(), QByteArray(), 1, 32).toHex(),
              "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad");
}

CryptoError::Code thrownCode(qint64 iterations, qint64 keyLength)
{
    try {
        pbkdf2HmacSha256("pw", "salt", iterations, keyLength);
    } catch (const CryptoError &error) {
        return error.code();
    }
    ADD_FAILURE() << "accepted " << iterations << " iterations, key length " << keyLength;
    return {};
}

// Cut to 32 bits, 2^32 would become 0 and 2^32 + 100000 would become a plausible 100000, so the
// range check has to see the full 64-bit value.
TEST(Pbkdf2HmacSha256, RefusesIterationCountsAndKeyLengthsOutOfRange)
{
    // Counts come from library files: a huge or wrapped value must not be truncated or run.
    for (const qint64 iterations :
         {qint64(0), qint64(-1), qint64(10'000'001), qint64(1) << 32, (qint64(1) << 32) + 100000})
        EXPECT_EQ(thrownCode(iterations, 32), CryptoError::Code::invalidIterationCount)
            << iterations;
    // 1025 is one past the longest key accepted, and 2^40 would become 0 in 32 bits.
    for (const qint64 keyLength : {qint64(-1), qint64(0), qint64(1025), qint64(1) << 40})
        EXPECT_EQ(thrownCode(1, keyLength), CryptoError::Code::invalidKeyLength) << keyLength;
    // The upper limit itself is allowed.
    EXPECT_EQ(pbkdf2HmacSha256("pw", "salt", 1, 1024).size(), 1024);
}

} // namespace
