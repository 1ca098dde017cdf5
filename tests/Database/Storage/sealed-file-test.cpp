/*
 * Checks the sealed form of file content, made by sealData and opened by decryptData. Sealing puts
 * a new 12-byte nonce in front and adds 28 bytes in all, so equal content gives different bytes.
 * Opening reports input that is too short separately from input that fails authentication.
 */
#include "Database/Storage/sealed-file.h"
#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/random-bytes.h"

#include <gtest/gtest.h>

namespace {

using platform::CryptoError;
using platform::crypto::SymmetricKey;

SymmetricKey newKey()
{
    return SymmetricKey(platform::crypto::randomBytes(32));
}

// The empty code returned at the end is only a filler: the failure is already recorded when
// decryptData accepts the input.
CryptoError::Code openError(const QByteArray &stored, const SymmetricKey &key)
{
    try {
        decryptData(stored, key);
    } catch (const CryptoError &error) {
        return error.code();
    }
    ADD_FAILURE() << "opened " << stored.size() << " bytes";
    return {};
}

TEST(SealedFile, IsTwentyEightBytesLongerAndNewEachTime)
{
    const SymmetricKey key = newKey();
    const QByteArray content("transaction line\n");
    const QByteArray first = sealData(content, key);
    const QByteArray second = sealData(content, key);
    EXPECT_EQ(first.size(), content.size() + 28);
    EXPECT_NE(first, second);
    EXPECT_NE(first.left(12), second.left(12)) << "the nonce is new";
    EXPECT_EQ(decryptData(first, key), content);
    EXPECT_EQ(decryptData(second, key), content);
}

TEST(SealedFile, TwentySevenBytesAreNoSealedFileAndTwentyEightHoldNothing)
{
    const SymmetricKey key = newKey();
    const QByteArray empty = sealData(QByteArray(), key);
    ASSERT_EQ(empty.size(), 28);
    EXPECT_EQ(decryptData(empty, key), QByteArray());
    EXPECT_EQ(openError(empty.left(27), key), CryptoError::Code::incorrectParameterSize);
    EXPECT_EQ(openError(QByteArray(), key), CryptoError::Code::incorrectParameterSize);
    // 28 bytes are long enough to be tried, so the error is no longer about the size.
    EXPECT_EQ(openError(QByteArray(28, '\0'), key), CryptoError::Code::authenticationFailure);
}

TEST(SealedFile, AnyChangedByteOrAnotherKeyFailsAuthentication)
{
    const SymmetricKey key = newKey();
    const QByteArray sealed = sealData("amount 12.50 EUR", key);
    // Flips the lowest bit at each of the 44 positions, 16 of content and 28 added, so the nonce
    // and the tag are covered as well as the content.
    for (qsizetype at = 0; at < sealed.size(); ++at) {
        QByteArray damaged = sealed;
        damaged[at] = char(damaged[at] ^ 0x01);
        EXPECT_EQ(openError(damaged, key), CryptoError::Code::authenticationFailure) << at;
    }
    EXPECT_EQ(openError(sealed, newKey()), CryptoError::Code::authenticationFailure);
    EXPECT_EQ(openError(sealed + 'x', key), CryptoError::Code::authenticationFailure);
}

} // namespace
