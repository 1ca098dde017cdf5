/*
 * Pins down the text form of SHA-256 checksums, URL-safe base64 with the padding dropped. The
 * tests fix the encoding for a known digest, then try which spellings of a checksum verify against
 * given bytes, and last compare the checksum of files on disk with that of the same bytes held in
 * memory.
 */
#include "Database/Assets/asset-content.h"
#include "Libs/Extensions/checksum-text.h"
#include "Platform/Crypto/sha.h"
#include "Platform/Files/file-error.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The SHA-256 of nothing, in URL-safe base64 without padding.
const QString emptyChecksum = QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");

TEST(ChecksumText, IsUrlSafeBase64OfTheDigestWithoutPadding)
{
    EXPECT_EQ(dataChecksumText(""), emptyChecksum);
    EXPECT_EQ(checksumText(platform::crypto::sha256("")), emptyChecksum);
    // A digest whose base64 holds "+" and "/": ff fb ... gives "__v..." in URL-safe form.
    const QByteArray digest
        = QByteArray::fromHex("fffbefbeffbfbffbefbeffbfbffbefbeffbfbffbefbeffbfbffbefbeffbfbffb");
    const QString text = checksumText(digest);
    // 32 bytes encode to 44 base64 characters, the last of them "="; without it 43 remain.
    EXPECT_EQ(text.size(), 43);
    EXPECT_EQ(text,
              QString::fromLatin1(digest.toBase64())
                  .replace(QLatin1Char('+'), QLatin1Char('-'))
                  .replace(QLatin1Char('/'), QLatin1Char('_'))
                  .remove(QLatin1Char('=')));
    // ff fb ef splits into the six-bit values 63, 63, 47, 47; 63 is written "_" and 47 "v".
    EXPECT_TRUE(text.startsWith(QStringLiteral("__vv")));
}

TEST(ChecksumText, VerifiesOnBytesWithOrWithoutPadding)
{
    const QByteArray data("receipt");
    const QString text = dataChecksumText(data);
    EXPECT_TRUE(verifyChecksum(data, text));
    EXPECT_TRUE(verifyChecksum(data, text + QLatin1Char('=')));
    const QString standard = QString::fromLatin1(platform::crypto::sha256(data).toBase64());
    EXPECT_TRUE(verifyChecksum(data, standard));
    EXPECT_FALSE(verifyChecksum(data, QString()));
    // Blanks and line breaks inside the text make it invalid, although lenient base64 decoders
    // skip them.
    EXPECT_FALSE(verifyChecksum(data, text.left(20) + QLatin1Char('\n') + text.mid(20)));
    EXPECT_FALSE(verifyChecksum(data, text.left(20) + QLatin1Char(' ') + text.mid(20)));
    // 42 characters carry 252 bits, too few for a 256-bit digest.
    EXPECT_FALSE(verifyChecksum(data, text.left(42)));
    EXPECT_FALSE(verifyChecksum("other", text));
}

TEST(ChecksumText, FilesInPiecesMatchTheirBytesInMemory)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("checksum"));
    constexpr qsizetype mebibyte = 1024 * 1024;
    for (const qsizetype size : {qsizetype(0), mebibyte, mebibyte + 1, 3 * mebibyte + 17}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Adding i / 7 stretches the pattern to a period of 896 bytes, no divisor of a mebibyte,
        // so swapped or repeated pieces would change the checksum.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + i / 7);
        const QString path = folder + QStringLiteral("/f") + QString::number(size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile buffers writes; closing puts the bytes on disk before the path is read again.
        file.close();
        EXPECT_EQ(fileChecksum(QUrl::fromLocalFile(path)), assetContentForData(bytes).checksum)
            << size;
    }
    EXPECT_THROW(fileChecksum(QUrl::fromLocalFile(folder + QStringLiteral("/missing"))),
                 platform::FileError);
}

} // namespace
