/*
 * Asks MuPDF once for a page's transform and keeps it beside its inverse, so that quads can be
 * brought into page space later without the page at hand.
 */
#include "Platform/PDF/mupdf-page-space.h"

namespace platform::mupdf {

PageSpace PageSpace::of(fz_context *ctx, pdf_page *page)
{
    PageSpace space;
    fz_rect mediaBox;
    fz_matrix fromPage = fz_identity;
    call(ctx, PDFError::Code::unreadablePage, "Reading the page's boxes",
         [&] { pdf_page_transform(ctx, page, &mediaBox, &fromPage); });
    space.m_fromPage = fromPage;
    space.m_toPage = fz_invert_matrix(fromPage);
    return space;
}

fz_rect PageSpace::pageRect(const fz_quad &quad) const
{
    return fz_rect_from_quad(fz_transform_quad(quad, m_toPage));
}

} // namespace platform::mupdf
