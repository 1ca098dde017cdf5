/*
 * Turns SHA-256 digests into text: data is hashed in one pass, a file chunk by chunk into one
 * running digest, and both end in checksumText(), so equal bytes give equal text.
 */
#include "Libs/Extensions/checksum-text.h"

#include "Libs/Extensions/base64-text.h"
#include "Platform/Crypto/sha.h"
#include "Platform/Files/file-io.h"

namespace {
constexpr qsizetype fileChunkSize = 1024 * 1024;
}

QString checksumText(const QByteArray &digest)
{
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString dataChecksumText(QByteArrayView data)
{
    return checksumText(platform::crypto::sha256(data));
}

bool verifyChecksum(QByteArrayView data, const QString &checksum)
{
    const std::optional<QByteArray> expected = vqBase64DecodeTolerant(checksum);
    // A text that does not decode leaves `expected` empty and answers false before the
    // dereference.
    return expected && *expected == platform::crypto::sha256(data);
}

QString fileChecksum(const QUrl &url)
{
    platform::crypto::Sha256 digest;
    platform::readFileInChunks(url.toLocalFile(), fileChunkSize,
                               [&](QByteArrayView chunk) { digest.update(chunk); });
    return checksumText(digest.finish());
}
