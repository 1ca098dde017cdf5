/*
 * Checks the random byte source and PBKDF2 key derivation, and that counts out of range surface as
 * platform::CryptoError instead of giving a short or empty result.
 */
#include "Libs/Extensions/crypto.h"
#include "Platform/Crypto/crypto-error.h"

#include <gtest/gtest.h>

namespace {

TEST(SecureRandomBytes, GivesCountBytesAndRefusesNegativeCount)
{
    EXPECT_TRUE(vqSecureRandomBytes(0).isEmpty());
    const QByteArray a = vqSecureRandomBytes(32);
    const QByteArray b = vqSecureRandomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two equal draws of 32 random bytes have a chance of 1 in 2^256, so equality means a broken
    // source.
    EXPECT_NE(a, b);
    try {
        vqSecureRandomBytes(-1);
        FAIL() << "a negative count was accepted";
    } catch (const platform::CryptoError &error) {
        EXPECT_EQ(error.code(), platform::CryptoError::Code::invalidByteCount);
    }
}

TEST(PBKDF2SHA256, DerivesLibraryKeyAndThrowsForCountsFromBadFiles)
{
    // 64 bytes span two SHA-256 blocks, so the second block is checked too.
    EXPECT_EQ(vqPBKDF2SHA256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(vqPBKDF2SHA256("pw", "salt", 1, 32).size(), 32);
    EXPECT_THROW(vqPBKDF2SHA256("pw", "salt", 0, 32), platform::CryptoError);
    EXPECT_THROW(vqPBKDF2SHA256("pw", "salt", 1, -1), platform::CryptoError);
}

} // namespace
