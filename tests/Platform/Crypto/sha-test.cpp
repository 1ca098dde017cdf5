/*
 * Checks SHA-256 and SHA-512 against known digests, and that feeding SHA-256 in pieces gives the
 * same result as hashing the data at once.
 */
#include "Platform/Crypto/sha.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::crypto;

// FIPS 180-4 examples.
TEST(Sha, MatchesPublishedDigests)
{
    EXPECT_EQ(sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256("").toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha512("abc").toHex(),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Sha, PiecesGiveTheDigestOfTheWhole)
{
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data.append(char(i * 7));
    // SHA-256 works on 64-byte blocks: 63 drifts across their edges, 64 matches them and 4099
    // spans many with 3 bytes over. With 4099 the last piece is 1624 bytes, which is why the
    // length is capped with qMin.
    for (const qsizetype piece : {qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(4099)}) {
        Sha256 digest;
        for (qsizetype at = 0; at < data.size(); at += piece)
            digest.update(QByteArrayView(data).sliced(at, qMin(piece, data.size() - at)));
        EXPECT_EQ(digest.finish(), sha256(data)) << piece;
    }
    // Finishing without any update must equal the digest of empty input.
    Sha256 nothing;
    EXPECT_EQ(nothing.finish(), sha256(""));
}

} // namespace
