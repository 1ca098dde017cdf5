/*
 * Unpacks a whole gzip or zlib stream held in memory into one byte array, growing the result by 64
 * KiB per round until zlib reports the end. After each round the size limit is checked first, then
 * missing input, then damage. The zlib state is released with inflateEnd before each throw inside
 * the loop and before the return.
 */
#include "Platform/Foundation/data-inflate.h"

#include <limits>
#include <zlib.h>

namespace platform {

namespace {
// 15 window bits plus 32: zlib detects a gzip or a zlib header by itself.
constexpr int automaticHeaderWindowBits = 15 + 32;

QString zlibReason(const z_stream &stream, int status)
{
    if (stream.msg)
        return QString::fromUtf8(stream.msg);
    return QStringLiteral("zlib status %1").arg(status);
}
} // namespace

QByteArray inflatedData(QByteArrayView compressed, qint64 limit)
{
    // avail_in is a uInt, so a longer size would be cut by the cast below.
    if (compressed.size() > qsizetype(std::numeric_limits<uInt>::max()))
        throw InflateError(InflateError::Code::corruptData,
                           QStringLiteral("The compressed data is too large"));

    z_stream stream {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    if (inflateInit2(&stream, automaticHeaderWindowBits) != Z_OK)
        throw InflateError(InflateError::Code::corruptData,
                           QStringLiteral("The decompressor could not be set up"));

    QByteArray output;
    constexpr qsizetype step = 64 * 1024;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qsizetype used = output.size();
        output.resize(used + step);
        // Taken anew each round, since resize may move the buffer.
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + used);
        stream.avail_out = uInt(step);
        status = inflate(&stream, Z_NO_FLUSH);
        // Trims the unused tail: with used 65536 and 60000 bytes left over, the size becomes
        // 71072.
        output.resize(used + step - qsizetype(stream.avail_out));
        if (limit >= 0 && output.size() > limit) {
            inflateEnd(&stream);
            throw InflateError(
                InflateError::Code::tooLarge,
                QStringLiteral("The decompressed data is larger than %1 bytes").arg(limit));
        }
        // Each round offers fresh output space, so no progress with no input left means the end
        // marker is missing; empty input ends here too.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            inflateEnd(&stream);
            throw InflateError(InflateError::Code::truncatedData,
                               QStringLiteral("The compressed data ends too early"));
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const QString reason = zlibReason(stream, status);
            inflateEnd(&stream);
            throw InflateError(InflateError::Code::corruptData,
                               QStringLiteral("The compressed data is damaged: ") + reason);
        }
    }
    inflateEnd(&stream);
    return output;
}

} // namespace platform
