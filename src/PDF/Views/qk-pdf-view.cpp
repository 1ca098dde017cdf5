/*
 * Lays out, draws and scrolls the pages of one PDF and turns pointer, key and menu input into page
 * changes, zooming, text selection and edits. A change of document, display mode, scale or
 * viewport size runs through relayout(), which rebuilds the layout and sizes the document view;
 * updateVisiblePages() then asks the renderer for images of the pages in sight. Finished images
 * come back through a signal that repaints just their page, and painting itself starts no
 * rendering. Page space and view space meet in pageToView(), which selection, hit testing and
 * highlight drawing share. Flags mark a layout or a programmed scroll in progress, because
 * resizing and scrolling call back into the same methods.
 */
#include "PDF/Views/qk-pdf-view.h"

#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/whitespace.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/UI/Views/qk-window.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

const QString &displayModeKey = DefaultsKey::pdfDisplayMode;
const QString &autoScalesKey = DefaultsKey::pdfAutoScales;
const QString hudKey = QStringLiteral("PDFControlsHUDEnabled");

// Zooming in multiplies by this and zooming out divides by it, so one step each way returns to the
// same scale unless a limit cuts it: 1.0 goes to 1.25 and back, but 15 goes to 16 (not 18.75) and
// then back to 12.8.
constexpr double zoomStep = 1.25;

} // namespace

// The widget that the pages are drawn on; it also takes the drags that select text.
class QKPDFView::DocumentView : public QWidget
{
public:
    explicit DocumentView(QKPDFView *view) : QWidget(nullptr), m_view(view)
    {
        // Qt then leaves the background unerased before a paint, so paintPages() has to cover the
        // whole exposed area, which it does by filling it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Moves without a button show the controls HUD (QKPDFController).
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_view->paintPages(painter, event->rect());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Nothing that goes wrong in a press may end the program.
        try {
            if (event->button() != Qt::LeftButton)
                return QWidget::mousePressEvent(event);
            m_start = event->position();
            m_page = m_view->layout().pageAt(m_start);
            // A press beside the pages gives a negative index: it still clears the selection
            // below, but the moves that follow select nothing.
            m_dragging = m_page >= 0;
            m_view->setCurrentSelection(std::nullopt);
        } catch (const std::exception &error) {
            vqLog().error(QStringLiteral("#pdf mouseDown: ") + QString::fromUtf8(error.what()));
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging || !m_view->document())
            return;
        // Dragging up or left would give a negative size, hence normalized(): from (200, 300) to
        // (150, 250) becomes a 50 by 50 rectangle at (150, 250). It is then clipped to the page
        // where the press began, so a drag never selects across pages.
        const QRectF dragged = QRectF(m_start, event->position()).normalized();
        const QRectF onPage = dragged.intersected(m_view->layout().pageRect(m_page));
        const std::shared_ptr<SmartPDFPage> page = m_view->document()->page(m_page);
        if (!page || onPage.isEmpty())
            return m_view->setCurrentSelection(std::nullopt);
        // The text lookup works in page space, so the dragged rectangle goes back through the
        // inverse of the mapping that paintPages() uses to draw the result.
        const QRectF inPage = m_view->pageToView(m_page).inverted().mapRect(onPage);
        std::optional<platform::PDFSelection> selection = page->text()->selection(inPage);
        if (!selection)
            return m_view->setCurrentSelection(std::nullopt);
        m_view->setCurrentSelection(
            PageSelection {m_page, *selection, palette().highlight().color()});
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_dragging = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    QKPDFView *m_view;
    QPointF m_start;
    int m_page = -1;
    bool m_dragging = false;
};

QKPDFView::QKPDFView(QWidget *parent) : QScrollArea(parent)
{
    m_documentView = new DocumentView(this);
    setWidget(m_documentView);
    // relayout() sizes the document view to the laid-out pages; a resizable widget would be
    // stretched by the scroll area instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Drops go on to the window, which imports them as new documents.
    setAcceptDrops(false);
    connect(&m_renderer, &PDFPageRenderer::pageRendered, this, [this](int page) {
        // The shadow in paintPages() reaches one pixel right of the page and two below it, so the
        // repainted area is widened by two to include it.
        m_documentView->update(m_layout.pageRect(page).toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    setupPDFView();
}

QKPDFView::~QKPDFView() = default;

QWidget *QKPDFView::documentView() const
{
    return m_documentView;
}

void QKPDFView::setupPDFView()
{
    // The same flag lets setDisplayMode() and setAutoScales() write to the user defaults, which
    // they do only once it is set.
    if (m_didInit)
        return;
    m_didInit = true;
    // Through the members, so that restoring writes nothing back.
    auto &defaults = platform::UserDefaults::standard();
    m_mode = pdfDisplayModeFromRaw(defaults.integer(displayModeKey));
    m_autoScales = defaults.boolValue(autoScalesKey);
    handleSearchString();
}

// --- document

void QKPDFView::setDocument(std::shared_ptr<SmartPDFDocument> document)
{
    m_highlights.clear();
    m_selection.reset();
    // Setting the same document again keeps the record of its pending edits, while the pages, the
    // layout and the highlights below are rebuilt in either case.
    if (document != m_document) {
        // Store steps of the document shown before no longer speak for this one.
        ++m_documentGeneration;
        m_editUid.clear();
        m_lastEditBytes.clear();
        m_pendingStores = 0;
    }
    m_document = std::move(document);
    m_pageSizes.clear();
    QList<std::shared_ptr<platform::PDFPage>> pages;
    if (m_document) {
        for (int i = 0; i < m_document->pageCount(); ++i) {
            const std::shared_ptr<platform::PDFPage> page = m_document->page(i);
            pages.append(page);
            // A page that cannot be had still gets a size, so that the index in m_pageSizes stays
            // equal to the page index.
            m_pageSizes.append(page ? pdfShownSize(*page) : QSizeF(612, 792));
        }
    }
    m_renderer.setPages(pages);
    // Must come before relayout(), which hands the current page to the layout; an index from the
    // previous document could lie past the end of this one.
    m_currentPage = 0;
    relayout(false);
    scrollToTop();
    handleSearchString();
    m_documentView->update();
}

// --- display

void QKPDFView::setDisplayMode(PDFDisplayMode mode)
{
    // The mode is stored even when it is the one already shown; only the layout work and the
    // signal are skipped then.
    const bool changed = mode != m_mode;
    m_mode = mode;
    if (m_didInit) {
        platform::UserDefaults::standard().set(displayModeKey, int(mode));
        platform::UserDefaults::standard().synchronize();
    }
    if (!changed)
        return;
    relayout(false);
    goToPage(m_currentPage);
    // Asked for explicitly, since relayout() does so only when the scale changes, and a new mode
    // can move the pages at an unchanged scale.
    requestRender();
    Q_EMIT displayChanged();
}

void QKPDFView::setAutoScales(bool autoScales)
{
    // Turning this off keeps the last fitted scale as the fixed one, because relayout() replaces
    // m_scale only while automatic scaling is on.
    m_autoScales = autoScales;
    if (m_didInit) {
        platform::UserDefaults::standard().set(autoScalesKey, autoScales);
        platform::UserDefaults::standard().synchronize();
    }
    relayout();
    Q_EMIT displayChanged();
}

void QKPDFView::setScaleFactor(double scale)
{
    // Has to happen before the new scale is set: with automatic scaling still on, relayout() would
    // overwrite it with the fitting scale.
    if (m_autoScales)
        setAutoScales(false);
    const double clamped = std::clamp(scale, minScale, maxScale);
    // At a limit, further zoom steps clamp to the same value and end here without a new layout or
    // signal.
    if (clamped == m_scale)
        return;
    m_scale = clamped;
    relayout();
    Q_EMIT displayChanged();
}

void QKPDFView::zoomIn()
{
    setScaleFactor(m_scale * zoomStep);
}

void QKPDFView::zoomOut()
{
    setScaleFactor(m_scale / zoomStep);
}

// Device pixels per unit of page space, the resolution at which page images are requested and
// looked up: a scale of 1.25 on a screen with a pixel ratio of 2 gives 2.5.
double QKPDFView::pixelScale() const
{
    return m_scale * devicePixelRatioF();
}

void QKPDFView::relayout(bool keepPosition)
{
    // Resizing the document view can show or hide a scroll bar, which resizes the viewport and
    // leads back here through resizeEvent(); the flag ends that recursion.
    if (m_inLayout)
        return;
    m_inLayout = true;
    // Read from the old layout and not from m_scale, which setScaleFactor() has already changed by
    // the time it calls this.
    const double oldScale = m_layout.scale();
    // Taken before the resize below, because a smaller document view makes the scroll bars cut
    // their values to the new range.
    const QPointF anchor(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const double width = viewport()->width();
    if (m_autoScales && !m_pageSizes.isEmpty())
        m_scale = PDFViewLayout::fittingScale(m_pageSizes, m_mode, width);
    m_layout = PDFViewLayout(m_pageSizes, m_mode, m_scale, width, m_currentPage);
    // At least one pixel each way, so that a view without pages does not get an empty size.
    m_documentView->resize(m_layout.documentSize().toSize().expandedTo(QSize(1, 1)));
    if (keepPosition && oldScale > 0 && oldScale != m_scale) {
        // Scroll offsets grow with the scale, so the content at the top left stays about where it
        // was: an offset of 400 becomes 500 when the scale goes from 1 to 1.25.
        const double ratio = m_scale / oldScale;
        horizontalScrollBar()->setValue(int(std::lround(anchor.x() * ratio)));
        verticalScrollBar()->setValue(int(std::lround(anchor.y() * ratio)));
    }
    // Cleared before updateVisiblePages(), which returns at once while a layout is running.
    m_inLayout = false;
    m_documentView->update();
    updateVisiblePages();
    // The buttons were placed for the old scale.
    if (oldScale != m_scale)
        requestRender();
}

// --- pages

void QKPDFView::goToPage(int page)
{
    // Without pages the upper bound below would be -1, and std::clamp needs a lower bound that is
    // not above the upper one. goToLastPage() relies on this too, as it passes -1 then.
    if (m_pageSizes.isEmpty())
        return;
    m_currentPage = std::clamp(page, 0, int(m_pageSizes.size()) - 1);
    // In these modes the layout is built around the current page, so changing page means a new
    // layout rather than a scroll.
    if (!isContinuous(m_mode)) {
        relayout(false);
        scrollToTop();
        return;
    }
    // Keeps scrollContentsBy() from choosing another current page. Near the end the bar may stop
    // short of the target, and the first page in sight would then replace the one asked for.
    m_scrollingToPage = true;
    verticalScrollBar()->setValue(
        int(m_layout.pageRect(m_currentPage).top() - PDFViewLayout::margin));
    m_scrollingToPage = false;
    // Needed even after the scroll, since a bar whose value does not change reports nothing.
    updateVisiblePages();
}

void QKPDFView::goToNextPage()
{
    // Steps from the start of the row, so both pages of a pair lead to the same place: if the row
    // of page 5 starts at 4, the next one starts at 6. Past either end goToPage() clamps the
    // index.
    goToPage(PDFViewLayout::firstPageOfRow(m_currentPage, m_mode) + (isTwoUp(m_mode) ? 2 : 1));
}

void QKPDFView::goToPreviousPage()
{
    goToPage(PDFViewLayout::firstPageOfRow(m_currentPage, m_mode) - (isTwoUp(m_mode) ? 2 : 1));
}

void QKPDFView::goToFirstPage()
{
    goToPage(0);
}

void QKPDFView::goToLastPage()
{
    goToPage(int(m_pageSizes.size()) - 1);
}

void QKPDFView::scrollToTop()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateVisiblePages();
}

QList<int> QKPDFView::visiblePages() const
{
    const QRectF shown(horizontalScrollBar()->value(), verticalScrollBar()->value(),
                       viewport()->width(), viewport()->height());
    return m_layout.pagesIn(shown);
}

void QKPDFView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // In the other modes only goToPage() and setDocument() set the current page, and scrolling
    // within it leaves it alone.
    if (!m_scrollingToPage && isContinuous(m_mode)) {
        // The current page follows the scrolling: the first page reaching below the top.
        const double top = verticalScrollBar()->value() + PDFViewLayout::margin;
        for (int page = 0; page < m_pageSizes.size(); ++page) {
            // With page bottoms at 800 and 1610 and top at 805, page 0 fails the test and page 1
            // becomes current. Adding the margin to the bar's value undoes its subtraction in
            // goToPage(), so a page scrolled to counts from its own top edge.
            if (m_layout.pageRect(page).bottom() > top) {
                m_currentPage = page;
                break;
            }
        }
    }
    updateVisiblePages();
}

void QKPDFView::updateVisiblePages()
{
    if (m_inLayout)
        return;
    const QList<int> visible = visiblePages();
    // The pages just outside the viewport are drawn too, so that scrolling finds them ready.
    QList<int> wanted = visible;
    if (!visible.isEmpty()) {
        // An index without a laid-out rectangle, such as one before the first page, is dropped.
        // With pages 3 and 4 in sight the request is 3, 4, 2, 5, the visible ones first.
        for (int page : {visible.first() - 1, visible.last() + 1}) {
            if (!m_layout.pageRect(page).isEmpty())
                wanted.append(page);
        }
    }
    // Comes before the comparison below, because a new scale needs new images even when the same
    // pages stay in sight.
    m_renderer.request(wanted, pixelScale());
    if (visible == m_visiblePages)
        return;
    m_visiblePages = visible;
    Q_EMIT visiblePagesChanged();
    // Buttons follow the shown pages only in the modes that show some of them.
    if (!isContinuous(m_mode))
        requestRender();
}

// --- mapping

QTransform QKPDFView::pageToView(int page) const
{
    const std::shared_ptr<SmartPDFPage> object = m_document ? m_document->page(page) : nullptr;
    const QRectF rect = m_layout.pageRect(page);
    // The identity also stands for a page that is not laid out, so callers that draw check the
    // page's rectangle first.
    if (!object || rect.isEmpty())
        return QTransform();
    return pdfPageToView(*object, rect, m_scale);
}

QRectF QKPDFView::convertFromPage(const QRectF &rect, int page) const
{
    return pageToView(page).mapRect(rect);
}

std::optional<std::pair<int, QPointF>> QKPDFView::pageAndPointAt(const QPointF &viewPoint) const
{
    const int page = m_layout.pageAt(viewPoint);
    if (page < 0)
        return std::nullopt;
    return std::pair {page, pageToView(page).inverted().map(viewPoint)};
}

// --- drawing

void QKPDFView::paintPages(QPainter &painter, const QRect &area)
{
    painter.fillRect(area, palette().color(QPalette::Dark));
    if (!m_document)
        return;
    const double pixels = pixelScale();
    for (int page : m_layout.pagesIn(area)) {
        const QRectF rect = m_layout.pageRect(page);
        // Drawn under the page and shifted by (1, 2), so only a thin edge at the right and bottom
        // stays visible as a shadow.
        painter.fillRect(rect.translated(1, 2), QColor(0, 0, 0, 60));
        bool exact = false;
        // The image may have been rendered for another scale; it is then stretched with smoothing
        // until the right one arrives. A page with no image yet is plain white, and the renderer's
        // signal repaints it later.
        const QImage image = m_renderer.image(page, pixels, &exact);
        if (image.isNull()) {
            painter.fillRect(rect, Qt::white);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
            painter.drawImage(rect, image);
        }
    }
    const auto paintSelection = [&](const PageSelection &selection, bool highlight) {
        // Matches and selections can lie on pages that the single-page modes do not lay out; the
        // identity mapping would paint them at a wrong place.
        if (m_layout.pageRect(selection.page).isEmpty())
            return;
        const QTransform toView = pageToView(selection.page);
        QColor color = selection.color;
        if (!highlight)
            color.setAlphaF(0.35f);
        // Multiplying leaves black text black and turns white paper into the highlight colour. The
        // selection is laid over the page instead, hence its lower opacity.
        painter.setCompositionMode(highlight ? QPainter::CompositionMode_Multiply
                                             : QPainter::CompositionMode_SourceOver);
        // Filled line by line, since one box around several lines would also cover text outside
        // the selection.
        for (const platform::PDFSelection &line : selection.selection.selectionsByLine())
            painter.fillRect(toView.mapRect(line.bounds()), color);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    for (const PageSelection &highlight : std::as_const(m_highlights))
        paintSelection(highlight, true);
    if (m_selection)
        paintSelection(*m_selection, false);
}

// --- selection and search

void QKPDFView::setCurrentSelection(std::optional<PageSelection> selection)
{
    m_selection = std::move(selection);
    m_documentView->update();
}

void QKPDFView::setHighlightedSelections(QList<PageSelection> highlights)
{
    m_highlights = std::move(highlights);
    m_documentView->update();
}

const QColor &QKPDFView::searchHighlightColor()
{
    static const QColor color = QColor::fromRgbF(1.0f, 0.896f, 0.0f, 1.0f);
    return color;
}

void QKPDFView::handleSearchString()
{
    // Repaints only if there was something to remove, so a search without matches costs no drawing
    // when nothing was highlighted.
    const auto clear = [this] {
        if (!m_highlights.isEmpty())
            setHighlightedSelections({});
    };
    // The view holds the library weakly; once it has gone, the search text counts as empty and the
    // old highlights are cleared.
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    const QString search = library ? library->searchString() : QString();
    if (!m_document || search.isEmpty())
        return clear();
    QList<PageSelection> found;
    for (const auto &match : m_document->findString(search, Qt::CaseInsensitive))
        found.append({match.pageIndex, match.selection, searchHighlightColor()});
    if (found.isEmpty())
        return clear();
    setHighlightedSelections(std::move(found));
}

QString QKPDFView::selectedText() const
{
    return m_selection ? vqCollapsedWhitespace(m_selection->selection.string()) : QString();
}

// --- links and pointer

QKPDFDetailViewController *QKPDFView::viewController() const
{
    return m_viewController.data();
}

void QKPDFView::setViewController(QKPDFDetailViewController *controller)
{
    m_viewController = controller;
}

void QKPDFView::requestRender()
{
    if (m_viewController)
        m_viewController->triggerRender();
}

void QKPDFView::enterEvent(QEnterEvent *event)
{
    QScrollArea::enterEvent(event);
    // The controller learns where the pointer is before the render is requested, so the render can
    // go by the new state.
    if (m_viewController)
        m_viewController->setPointerInsideOfPDFView(true);
    requestRender();
}

void QKPDFView::leaveEvent(QEvent *event)
{
    QScrollArea::leaveEvent(event);
    if (m_viewController)
        m_viewController->setPointerInsideOfPDFView(false);
    requestRender();
}

void QKPDFView::updateCursor()
{
    const bool overButton = m_viewController && m_viewController->isPointerInsideOfButton() >= 1;
    m_documentView->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QKPDFView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Main-menu commands reach the view through its window even when it has no focus.
    if (qobject_cast<QKWindow *>(window()))
        platform::SupplementalTargets::of(window())->addObject(this);
}

void QKPDFView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // With automatic scaling the new width gives a new scale, and the scroll position is scaled
    // along with it; at a fixed scale the position is not touched.
    relayout();
}

void QKPDFView::keyPressEvent(QKeyEvent *event)
{
    const bool command = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        return goToNextPage();
    case Qt::Key_PageUp:
        return goToPreviousPage();
    case Qt::Key_Home:
        return goToFirstPage();
    case Qt::Key_End:
        return goToLastPage();
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so this lets the shortcut work without
    // Shift.
    case Qt::Key_Equal:
        if (command)
            return zoomIn();
        break;
    case Qt::Key_Minus:
        if (command)
            return zoomOut();
        break;
    case Qt::Key_0:
        if (command)
            return setScaleFactor(1.0);
        break;
    default:
        break;
    }
    // Keys not handled above, including plus, minus and 0 without the modifier, keep the scroll
    // area's own behaviour.
    QScrollArea::keyPressEvent(event);
}

void QKPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event)) {
        // popup() returns while the menu is still open and the caller owns it, so the menu has to
        // delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}

// --- the HUD switch

bool QKPDFView::pdfControlsHUDEnabled()
{
    // Read as a raw value to tell a missing entry, which means on, from a stored false.
    const QVariant stored = platform::UserDefaults::standard().object(hudKey);
    return !stored.isValid() || platform::UserDefaults::boolFromValue(stored);
}

void QKPDFView::setPdfControlsHUDEnabled(bool enabled)
{
    platform::UserDefaults::standard().set(hudKey, enabled);
    platform::UserDefaults::standard().synchronize();
}

void QKPDFView::toggleControlsHUD()
{
    setPdfControlsHUDEnabled(!pdfControlsHUDEnabled());
    if (m_viewController && m_viewController->pdfController())
        m_viewController->pdfController()->updatePDFControlsVisibility();
}

// --- commands

namespace {

std::shared_ptr<DocumentSchema> paneDocument(const QKPDFView &view)
{
    return view.viewController() ? view.viewController()->representedDocument() : nullptr;
}

bool pageEditable(const QKPDFView &view)
{
    const std::shared_ptr<DocumentSchema> document = paneDocument(view);
    return document && !document->vqIsLocked() && view.document();
}

struct ModeCommand
{
    const QString &command;
    PDFDisplayMode mode;
};

} // namespace

// Returns whether the command is enabled and, for the display modes and the two switches, also
// sets the check mark. The item may be null, in which case only the answer counts. Commands that
// no branch names are enabled.
bool QKPDFView::validateMenuItem(const QString &command, QAction *item) const
{
    using namespace QKPDFCommand;
    const bool shown = m_document != nullptr;
    const ModeCommand modes[] = {{single, PDFDisplayMode::singlePage},
                                 {singleContinuous, PDFDisplayMode::singlePageContinuous},
                                 {twoUp, PDFDisplayMode::twoUp},
                                 {twoUpContinuous, PDFDisplayMode::twoUpContinuous}};
    const auto check = [item](bool on) {
        if (item) {
            item->setCheckable(true);
            item->setChecked(on);
        }
    };
    if (command == setAmount)
        return m_viewController && m_viewController->isPointerInsideOfButton() > 0;
    if (command == createContact || command == createNote || command == createTitle)
        return !selectedText().isEmpty();
    if (command == createPayment) {
        const std::shared_ptr<DocumentSchema> document = paneDocument(*this);
        return document && document->hasBankPaymentData() && m_selection.has_value();
    }
    if (command == copy)
        return !selectedText().isEmpty();
    // The class has methods called zoomIn and zoomOut, which hide the command names brought in by
    // the using directive, so these two need the full name.
    if (command == selectAll || command == QKPDFCommand::zoomIn || command == QKPDFCommand::zoomOut)
        return shown;
    if (command == rotateLeft || command == rotateRight || command == appendPDF
        || command == removePDF)
        return pageEditable(*this);
    // A PDF with a single page has nothing to reorder, and its page cannot be removed by this
    // command. pageEditable() is tested first because it also ensures that there is a document to
    // count.
    if (command == pageRemove || command == pageMoveUp || command == pageMoveDown)
        return pageEditable(*this) && m_document->pageCount() > 1;
    for (const ModeCommand &mode : modes) {
        if (command == mode.command) {
            check(m_mode == mode.mode);
            return shown;
        }
    }
    if (command == toggleAutoScales) {
        check(m_autoScales);
        return shown;
    }
    if (command == actualSize)
        return shown;
    if (command == controlsHUD) {
        check(pdfControlsHUDEnabled());
        return true;
    }
    return true;
}

bool QKPDFView::handlesCommand(const QString &command) const
{
    using namespace QKPDFCommand;
    // A command has to be listed here for the view to claim it, so a new branch in
    // performCommand() needs an entry as well.
    static const QStringList commands {single,
                                       singleContinuous,
                                       twoUp,
                                       twoUpContinuous,
                                       toggleAutoScales,
                                       actualSize,
                                       controlsHUD,
                                       copy,
                                       selectAll,
                                       QKPDFCommand::zoomIn,
                                       QKPDFCommand::zoomOut,
                                       rotateLeft,
                                       rotateRight,
                                       appendPDF,
                                       removePDF,
                                       pageRemove,
                                       pageMoveUp,
                                       pageMoveDown,
                                       setAmount,
                                       setTax,
                                       setDate,
                                       setPaymentDate,
                                       setIBAN,
                                       setIBANForContact,
                                       setVatIdForContact,
                                       QKPDFCommand::setTitle,
                                       setReference,
                                       createContact,
                                       createReference,
                                       createTitle,
                                       createTag,
                                       createNote,
                                       createPayment};
    return commands.contains(command);
}

bool QKPDFView::validateCommand(const QString &command, QAction *item) const
{
    return validateMenuItem(command, item);
}

void QKPDFView::performCommand(const QString &command, QObject *sender)
{
    using namespace QKPDFCommand;
    using PageCommand = void (QKPDFView::*)(QObject *);
    // These commands take the sender because the page they work on can come from the menu item
    // that sent them; the rest of the view's own commands act on the view as a whole or on its
    // current page.
    const std::pair<const QString &, PageCommand> pageCommands[] = {
        {pageMoveUp, &QKPDFView::doPDFPageMoveUp},
        {pageMoveDown, &QKPDFView::doPDFPageMoveDown},
        {rotateLeft, &QKPDFView::doPDFPageRotateLeft},
        {rotateRight, &QKPDFView::doPDFPageRotateRight},
        {pageRemove, &QKPDFView::doPDFPageRemove},
        {appendPDF, &QKPDFView::doPDFAppend},
        {removePDF, &QKPDFView::doPDFRemove},
    };
    for (const auto &[name, perform] : pageCommands) {
        if (command == name)
            return (this->*perform)(sender);
    }
    if (command == copy) {
        // An empty selection leaves the clipboard as it was instead of clearing it.
        if (const QString text = selectedText(); !text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    } else if (command == selectAll) {
        selectAllOnCurrentPage();
    } else if (command == QKPDFCommand::zoomIn) {
        zoomIn();
    } else if (command == QKPDFCommand::zoomOut) {
        zoomOut();
    } else if (command == single)
        setDisplayMode(PDFDisplayMode::singlePage);
    else if (command == singleContinuous)
        setDisplayMode(PDFDisplayMode::singlePageContinuous);
    else if (command == twoUp)
        setDisplayMode(PDFDisplayMode::twoUp);
    else if (command == twoUpContinuous)
        setDisplayMode(PDFDisplayMode::twoUpContinuous);
    else if (command == toggleAutoScales)
        setAutoScales(!m_autoScales);
    else if (command == actualSize) {
        setAutoScales(false);
        setScaleFactor(1.0);
    } else if (command == controlsHUD) {
        toggleControlsHUD();
    } else {
        // Whatever is not matched above ends up here, which covers the set and create commands
        // listed in handlesCommand().
        performFieldCommand(command, sender);
    }
}

void QKPDFView::selectAllOnCurrentPage()
{
    const std::shared_ptr<SmartPDFPage> page
        = m_document ? m_document->page(m_currentPage) : nullptr;
    if (!page)
        return;
    // The box is already in page space, so unlike a drag it needs no mapping. When the page yields
    // no text selection, the current one stays.
    std::optional<platform::PDFSelection> all
        = page->text()->selection(page->bounds(platform::PDFDisplayBox::mediaBox));
    if (all)
        setCurrentSelection(PageSelection {m_currentPage, *all, palette().highlight().color()});
}
