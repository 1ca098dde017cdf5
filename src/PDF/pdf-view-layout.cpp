/*
 * Computes the page rectangles once, in the constructor, and answers the lookups by scanning them.
 * A change of mode, scale, width or shown page therefore needs a new layout. fittingScale() is
 * static so that the scale can be worked out before a layout is built. The two free functions at
 * the end tie a page's own box and rotation to those rectangles.
 */
#include "PDF/pdf-view-layout.h"

#include "Platform/PDF/pdf-page.h"

#include <algorithm>
#include <cmath>
#include <limits>

PDFDisplayMode pdfDisplayModeFromRaw(qint64 raw)
{
    // The range is tested on the 64-bit value, before the cast could cut 4294967297 down to 1.
    return raw >= 0 && raw <= 3 ? PDFDisplayMode(raw) : PDFDisplayMode::singlePage;
}

bool isContinuous(PDFDisplayMode mode)
{
    return mode == PDFDisplayMode::singlePageContinuous || mode == PDFDisplayMode::twoUpContinuous;
}

bool isTwoUp(PDFDisplayMode mode)
{
    return mode == PDFDisplayMode::twoUp || mode == PDFDisplayMode::twoUpContinuous;
}

int PDFViewLayout::firstPageOfRow(int page, PDFDisplayMode mode)
{
    // Pairs start at even indexes: page 5 gives 4, and page 4 gives itself.
    return isTwoUp(mode) ? page - page % 2 : page;
}

namespace {

// The widths of the rows: a page, or a pair of pages with a margin between them.
double rowWidth(const QList<QSizeF> &sizes, int first, PDFDisplayMode mode)
{
    // The sum leaves out the margin between a pair; callers add it themselves because margins do
    // not grow with the scale. An odd last page stands alone.
    double width = sizes.at(first).width();
    if (isTwoUp(mode) && first + 1 < sizes.size())
        width += sizes.at(first + 1).width();
    return width;
}

} // namespace

double PDFViewLayout::fittingScale(const QList<QSizeF> &sizes, PDFDisplayMode mode,
                                   double viewWidth)
{
    double widest = 0;
    for (int page = 0; page < sizes.size(); page += isTwoUp(mode) ? 2 : 1)
        widest = std::max(widest, rowWidth(sizes, page, mode));
    if (widest <= 0)
        return 1;
    const double gaps = isTwoUp(mode) ? 3 * margin : 2 * margin;
    // A pair of 600-point pages in a view 1224 wide gives (1224 - 24) / 1200 = 1. A view narrower
    // than the gaps gives a negative value, which the clamp raises to 0.05.
    return std::clamp((viewWidth - gaps) / widest, 0.05, 20.0);
}

PDFViewLayout::PDFViewLayout(const QList<QSizeF> &sizes, PDFDisplayMode mode, double scale,
                             double viewWidth, int firstShownPage)
    : m_mode(mode), m_scale(scale)
{
    // Sized for every page, laid out or not, so indexes stay page numbers; pages that are not laid
    // out keep an empty rectangle.
    m_rects.resize(sizes.size());
    if (sizes.isEmpty())
        return;
    const int step = isTwoUp(mode) ? 2 : 1;
    int first = 0;
    int end = int(sizes.size());
    if (!isContinuous(mode)) {
        first = firstPageOfRow(std::clamp(firstShownPage, 0, int(sizes.size()) - 1), mode);
        end = std::min(first + step, int(sizes.size()));
    }
    double widest = 0;
    for (int page = first; page < end; page += step)
        widest
            = std::max(widest, rowWidth(sizes, page, mode) * scale + (isTwoUp(mode) ? margin : 0));
    const double width = std::max(viewWidth, widest + 2 * margin);
    double y = margin;
    for (int page = first; page < end; page += step) {
        const int count = std::min(step, end - page);
        double height = 0;
        // Starts at minus one margin because each page adds one, leaving only the gaps between
        // pages. Two pages 200 wide after scaling give -8 + 208 + 208 = 408; in a width of 500
        // they start at 46 and 254.
        double total = -margin;
        for (int i = 0; i < count; ++i) {
            height = std::max(height, sizes.at(page + i).height() * scale);
            total += sizes.at(page + i).width() * scale + margin;
        }
        double x = (width - total) / 2;
        for (int i = 0; i < count; ++i) {
            const QSizeF size = sizes.at(page + i) * scale;
            // Only the stored corner is rounded; x and y run on unrounded, so rounding errors do
            // not add up over many pages.
            m_rects[page + i] = QRectF(QPointF(std::round(x), std::round(y)), size);
            x += size.width() + margin;
        }
        y += height + margin;
    }
    m_documentSize = QSizeF(width, y);
}

QRectF PDFViewLayout::pageRect(int page) const
{
    return page >= 0 && page < m_rects.size() ? m_rects.at(page) : QRectF();
}

QList<int> PDFViewLayout::pagesIn(const QRectF &rect) const
{
    QList<int> pages;
    for (int page = 0; page < m_rects.size(); ++page) {
        if (!m_rects.at(page).isEmpty() && m_rects.at(page).intersects(rect))
            pages.append(page);
    }
    return pages;
}

int PDFViewLayout::pageAt(const QPointF &point) const
{
    for (int page = 0; page < m_rects.size(); ++page) {
        if (!m_rects.at(page).isEmpty() && m_rects.at(page).contains(point))
            return page;
    }
    return -1;
}

int PDFViewLayout::nearestPage(const QPointF &point) const
{
    int nearest = -1;
    double best = std::numeric_limits<double>::max();
    for (int page = 0; page < m_rects.size(); ++page) {
        const QRectF &r = m_rects.at(page);
        // Without this skip, the empty rectangles at the origin would win for points near the top
        // left.
        if (r.isEmpty())
            continue;
        // Zero when the point lies within the page's span, else the gap to the nearer edge: for a
        // page from 8 to 208, x = 218 gives 10. On equal distances the lower page number wins.
        const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
        const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = page;
        }
    }
    return nearest;
}

QSizeF pdfShownSize(const platform::PDFPage &page)
{
    const QSizeF box = page.bounds(platform::PDFDisplayBox::cropBox).size();
    // A box of 612 by 792 turned by 90 degrees is shown as 792 by 612.
    return page.rotation() % 180 == 0 ? box : box.transposed();
}

// The page's transform applies first, then scaling, the flip of y and the shift. With `pageRect`
// at left 8 and bottom 800 and scale 1, the box's lower left corner lands at (8, 800). The
// rectangle's size is not read, so it must match `scale`.
QTransform pdfPageToView(const platform::PDFPage &page, const QRectF &pageRect, double scale)
{
    // The box's upright space has y up from its lower left corner; the view has y down.
    return page.transform(platform::PDFDisplayBox::cropBox)
        * QTransform(scale, 0, 0, -scale, pageRect.left(), pageRect.bottom());
}
