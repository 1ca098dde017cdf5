#pragma once

#include "Platform/PDF/pdf-font.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace platform {

class PDFPage;
enum class PDFDisplayBox;

// What a page draws itself into (PDFPage::draw): a drawing context in the page's space
// (points, origin bottom left, y up), with a graphics-state stack. Writing a document draws
// every page into a context that turns the calls into the page's content; a view can draw a
// page into one that paints on screen.
class PDFGraphicsContext
{
public:
    enum class Purpose {
        display, // shown on screen and not stored
        writing, // becomes the page's content in written PDF data
    };

    virtual ~PDFGraphicsContext() = default;

    virtual Purpose purpose() const = 0;

    virtual void saveGState() = 0;
    virtual void restoreGState() = 0;
    // Applies `transform` to everything drawn after it (until the state is restored).
    virtual void concatCTM(const QTransform &transform) = 0;

    // The page's own content, as its PDF describes it, in the current state.
    virtual void drawPageContent(const PDFPage &page, PDFDisplayBox box) = 0;

    virtual void fillRect(const QRectF &rect, const QColor &color) = 0;
    // The outline of `rect`, `lineWidth` points wide, with square line caps; the colour's
    // alpha is not applied (a fully transparent colour draws nothing).
    virtual void strokeRect(const QRectF &rect, const QColor &color, double lineWidth) = 0;
    // Limits everything drawn after it (until the state is restored) to `rect`.
    virtual void clipToRect(const QRectF &rect) = 0;

    // One line of text in `font`, its line's top at the top edge of `rect` and its baseline
    // the font's ascent below it; glyphs are not clipped to `rect`. A fully transparent
    // colour draws the text invisibly: it stays text that readers find, select and copy.
    virtual void drawText(const QString &text, const QRectF &rect, const PDFFont &font,
                          const QColor &color)
        = 0;
};

} // namespace platform
