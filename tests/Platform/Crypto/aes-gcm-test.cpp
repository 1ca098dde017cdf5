/*
 * Checks AES-GCM sealing and opening against known vectors, and the refusal of keys and nonces of
 * the wrong size. Each vector is sealed, compared as hex and opened again with the same key, so
 * one table covers both directions. Refusals pass through a helper that turns the thrown error
 * into its code.
 */
#include "Platform/Crypto/aes-gcm.h"
#include "Platform/Crypto/crypto-error.h"

#include <gtest/gtest.h>

namespace {

using platform::CryptoError;
using platform::crypto::aesGcmOpen;
using platform::crypto::aesGcmSeal;
using platform::crypto::SymmetricKey;

CryptoError::Code thrownCode(const std::function<void()> &work)
{
    try {
        work();
    } catch (const CryptoError &error) {
        return error.code();
    }
    // Records the failure here because the zero code returned below could equal a real one and let
    // a comparison pass.
    ADD_FAILURE() << "no CryptoError";
    return {};
}

// Test cases 13 to 15 of the published GCM test vectors (AES-256, 96-bit IV, no additional
// data), in the combined form nonce + ciphertext + tag.
TEST(AesGcm, MatchesPublishedVectorsInCombinedForm)
{
    struct Vector
    {
        // Hex strings; the last one leaves out the nonce, which the comparison puts in front.
        const char *key, *nonce, *content, *ciphertextAndTag;
    };
    const Vector vectors[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "000000000000000000000000", "00000000000000000000000000000000",
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
         "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
         "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Vector &v : vectors) {
        const SymmetricKey key(QByteArray::fromHex(v.key));
        // Empty content stays valid: the first vector seals to 12 nonce bytes, no ciphertext and a
        // 16-byte tag, 28 bytes in all.
        const QByteArray content = QByteArray::fromHex(v.content);
        const QByteArray sealed = aesGcmSeal(content, key, QByteArray::fromHex(v.nonce));
        // toHex gives lower-case digits, so vectors added to the table must be lower case too.
        EXPECT_EQ(sealed.toHex(), QByteArray(v.nonce) + v.ciphertextAndTag);
        // Opening takes no nonce argument; it has to come from the front of the sealed bytes.
        EXPECT_EQ(aesGcmOpen(sealed, key), content);
    }
}

TEST(AesGcm, RefusesKeysAndNoncesOfOtherSizes)
{
    // 31 and 33 lie on either side of the 32 bytes a key must have.
    EXPECT_EQ(thrownCode([] { SymmetricKey(QByteArray(31, 'k')); }),
              CryptoError::Code::invalidKeySize);
    EXPECT_EQ(thrownCode([] { SymmetricKey(QByteArray(33, 'k')); }),
              CryptoError::Code::invalidKeySize);
    const SymmetricKey key(QByteArray(32, 'k'));
    // The key is valid here, so the 11-byte nonce, one short of 12, is the only thing to refuse.
    EXPECT_EQ(thrownCode([&] { aesGcmSeal("x", key, QByteArray(11, 'n')); }),
              CryptoError::Code::invalidNonceSize);
}

} // namespace
