#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace platform {
class PDFPage;
}

// The display modes of the PDF view, as stored under "PDFDisplayMode".
enum class PDFDisplayMode {
    singlePage = 0,
    singlePageContinuous = 1,
    twoUp = 2,
    twoUpContinuous = 3
};

// A valid mode for a stored integer; 0 (single page) for anything else.
PDFDisplayMode pdfDisplayModeFromRaw(qint64 raw);
bool isContinuous(PDFDisplayMode mode);
bool isTwoUp(PDFDisplayMode mode);

// Where the pages of a document lie in the view's document area, in view points (origin top
// left, y down), for one display mode, scale and width. Continuous modes stack every page (in
// pairs side by side for two-up); the others lay out only the shown page or pair, starting at
// `firstShownPage`. The area is at least as wide as the view and pages are centred in it.
// A plain value; no widget.
class PDFViewLayout
{
public:
    static constexpr double margin = 8; // around the pages and between them

    PDFViewLayout() = default;
    // `pageSizes`: each page's crop box as shown (turned by the page rotation), in points.
    PDFViewLayout(const QList<QSizeF> &pageSizes, PDFDisplayMode mode, double scale,
                  double viewWidth, int firstShownPage);

    // The scale at which the widest page or pair just fills `viewWidth` (automatic scaling).
    static double fittingScale(const QList<QSizeF> &pageSizes, PDFDisplayMode mode,
                               double viewWidth);
    // The first page of the page or pair that shows `page` in this mode.
    static int firstPageOfRow(int page, PDFDisplayMode mode);

    QSizeF documentSize() const { return m_documentSize; }
    // The page's rectangle; an empty one for a page that is not laid out.
    QRectF pageRect(int page) const;
    // The laid-out pages that meet `rect`, in page order.
    QList<int> pagesIn(const QRectF &rect) const;
    // The laid-out page under `point`; -1 for none.
    int pageAt(const QPointF &point) const;
    // The laid-out page nearest to `point` (for a drag that leaves every page); -1 for none.
    int nearestPage(const QPointF &point) const;
    double scale() const { return m_scale; }
    PDFDisplayMode mode() const { return m_mode; }
    int pageCount() const { return int(m_rects.size()); }

private:
    PDFDisplayMode m_mode = PDFDisplayMode::singlePage;
    double m_scale = 1;
    QList<QRectF> m_rects;
    QSizeF m_documentSize;
};

// The one mapping from a page's space (points, origin bottom left, y up, unrotated) to view
// points, for a page whose crop box, turned as shown, is drawn into `pageRect` at `scale`.
// Drawing, overlays, selection, search highlights and hit tests all go through it.
QTransform pdfPageToView(const platform::PDFPage &page, const QRectF &pageRect, double scale);
// The crop box's size as shown: turned by the page rotation.
QSizeF pdfShownSize(const platform::PDFPage &page);
