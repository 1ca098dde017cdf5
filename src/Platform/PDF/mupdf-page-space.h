#pragma once

// Private to src/Platform/PDF.

#include "Platform/PDF/mupdf-context.h"

#include <QRectF>
#include <QTransform>

namespace platform::mupdf {

// The one place where MuPDF's page space meets ours. MuPDF puts a loaded page into a space
// whose origin is the top left of its crop box, y down, with the page rotation applied. This
// layer, like the platform's PDF kit, works in the PDF's own page space: points, origin bottom
// left, y up, unrotated, the media box where the file puts it.
class PageSpace
{
public:
    // The spaces of a page loaded from its document (the document's lock held).
    static PageSpace of(fz_context *ctx, pdf_page *page);

    // MuPDF's space to ours and back.
    fz_matrix toPage() const { return m_toPage; }
    fz_matrix fromPage() const { return m_fromPage; }

    // A quad of MuPDF's space as the bounding rectangle in page space.
    fz_rect pageRect(const fz_quad &quad) const;

private:
    fz_matrix m_toPage = fz_identity;
    fz_matrix m_fromPage = fz_identity;
};

// Conversions between MuPDF's and Qt's geometry, no change of space. A Qt transform maps
// (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy), as a PDF matrix [a b c d e f] does.
inline fz_matrix toMatrix(const QTransform &t)
{
    return fz_make_matrix(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()),
                          float(t.dx()), float(t.dy()));
}

inline QRectF toQRect(const fz_rect &r)
{
    return QRectF(r.x0, r.y0, double(r.x1) - r.x0, double(r.y1) - r.y0);
}

inline fz_rect toRect(const QRectF &r)
{
    return fz_make_rect(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
}

} // namespace platform::mupdf

namespace platform::mupdf {

inline QTransform toQTransform(const fz_matrix &m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

} // namespace platform::mupdf
