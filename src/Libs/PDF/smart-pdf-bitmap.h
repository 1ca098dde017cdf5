#pragma once

#include "Platform/Foundation/error.h"

#include <QImage>
#include <QSizeF>

namespace platform {
class PDFPage;
}

// The errors of page bitmaps.
class SmartPDFPageError : public platform::Error
{
public:
    enum class Code {
        cannotCreateBitmap, // no bitmap of the requested pixel size (0, or too large)
        cannotGetPageAndContext, // the page cannot be read or drawn
    };

    SmartPDFPageError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

// A page as a raster image: the bitmap and the size in points that it stands for.
struct SmartPDFBitmapImage
{
    QSizeF size;
    QImage bitmap;
};

// The media box's size as the page is shown: turned by the page rotation.
QSizeF shownSize(const platform::PDFPage &page);

// Page bitmaps draw the media box as the PDF describes it, turned by the page rotation and
// without anything the page draws over itself, onto white.

// The page at `dpi`: size is the media box's (turned by the rotation), the bitmap has the
// integer parts of size x dpi / 72 pixels. Throws SmartPDFPageError.
SmartPDFBitmapImage bitmapImage(const platform::PDFPage &page, int dpi);
// The page drawn to fill a new bitmap of the given size. Throws SmartPDFPageError.
QImage renderBitmap(const platform::PDFPage &page, int pixelsWide, int pixelsHigh);
// A new 8-bit RGBA bitmap in sRGB, premultiplied, its content undefined. Throws
// SmartPDFPageError (cannotCreateBitmap).
QImage makeBitmapImageRep(int pixelsWide, int pixelsHigh);
