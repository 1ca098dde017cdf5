#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// Every failure of the PDF layer. PDF bytes come from outside: a damaged or hostile file
// gives one of these, with the engine's own reason in the message, never a crash.
class PDFError : public Error
{
public:
    enum class Code {
        engineUnavailable, // the PDF engine could not set up its context (out of memory)
        cannotOpen, // the bytes are no PDF, or a PDF too damaged to repair
        needsPassword, // the PDF is encrypted with a user password
        noPages, // the PDF holds no page that can be found, so it is no document to keep
        pageIndexOutOfRange, // a page index outside 0 ... page count (insert: ... count)
        unreadablePage, // the page's objects cannot be read
        cannotDraw, // the page could not be drawn into the bitmap
        cannotWrite, // the document could not be written
    };

    PDFError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
