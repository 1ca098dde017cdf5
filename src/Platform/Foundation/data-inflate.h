#pragma once

#include "Platform/Foundation/error.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

// Bytes that could not be decompressed.
class InflateError : public Error
{
public:
    enum class Code {
        corruptData, // not a gzip or zlib stream, or a damaged one
        truncatedData, // the stream ends before its end marker
        tooLarge, // the content would pass the caller's limit
    };

    InflateError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

// The decompressed content of a gzip or zlib stream; which of the two is told by its header.
// Bytes after the end of the stream are ignored. With a limit of 0 or more, content beyond
// `limit` bytes is not made (tooLarge), so outside data cannot blow up into memory. Throws
// InflateError.
QByteArray inflatedData(QByteArrayView compressed, qint64 limit = -1);

} // namespace platform
