#pragma once

#include "Platform/Foundation/error.h"

#include <QStringList>
#include <optional>

// The errors of embedded-image extraction: of a page as a whole, and of one image. Both
// carry a message that says what was wrong, for the log.

class PDFReadError : public platform::Error
{
public:
    enum class Code {
        couldNotOpenPage, // not raised by the extraction; kept for callers
        couldNotGetPageReference, // the page has no object in a file (blank or unreadable)
        couldNotOpenPageDictionary,
        couldNotReadResources,
        cannotCopyData, // an image stream's data cannot be read, or is absurdly large
    };

    PDFReadError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

class RawDecodingError : public platform::Error
{
public:
    enum class Code {
        noColorSpace, // filters(): the stream's filter names
        unknownColorSpace, // colorSpaceName(): the name that is not supported
        cannotConstructImage,
        cannotReadSize,
        cannotReadBitsPerComponent,
        corruptColorSpace,
        noLookupTable,
    };

    RawDecodingError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    static RawDecodingError noColorSpace(std::optional<QStringList> filters);
    static RawDecodingError unknownColorSpace(const QString &name);

    Code code() const noexcept { return m_code; }
    const std::optional<QStringList> &filters() const noexcept { return m_filters; }
    const QString &colorSpaceName() const noexcept { return m_colorSpaceName; }

private:
    Code m_code;
    std::optional<QStringList> m_filters;
    QString m_colorSpaceName;
};
