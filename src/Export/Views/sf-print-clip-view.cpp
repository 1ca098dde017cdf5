/*
 * Shows a print document in a scroll area and keeps the display in step with its rendering. The
 * clip view swaps documents and observes the current one; each reported change either resizes or
 * repaints the inner widget. That widget takes its size from the document's view, paints the pages
 * touched by the exposed area, and turns keys into moves of the clip view's scroll bars.
 */
#include "Export/Views/sf-print-clip-view.h"

#include "Export/sf-print-document-view.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-page-view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace {

// Pixels scrolled for one press of an arrow key.
constexpr int arrowStep = 40;

} // namespace

SFPrintClipView::SFPrintClipView(QWidget *parent) : QScrollArea(parent)
{
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

SFPrintClipView::~SFPrintClipView()
{
    // The document is shared and can outlive this view, so the observer is removed here.
    if (m_document)
        m_document->setObserver(nullptr);
}

void SFPrintClipView::setDocument(std::shared_ptr<SFPrintDocument> document)
{
    // The old document must stop reporting before its widget is deleted below.
    if (m_document)
        m_document->setObserver(nullptr);
    m_document = std::move(document);
    // takeWidget() hands ownership to the caller, so the old widget has to be deleted here.
    delete takeWidget();
    m_widget = nullptr;
    if (!m_document)
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, m_document->backgroundColor);
    setPalette(colours);
    setBackgroundRole(QPalette::Window);
    m_widget = new SFPrintDocumentWidget(m_document, this);
    // The observer is stored in the document, so it holds the widget through a QPointer and does
    // nothing once the widget is gone.
    QPointer<SFPrintDocumentWidget> widget = m_widget;
    m_document->setObserver([widget](SFPrintDocument::Change change) {
        if (!widget)
            return;
        if (change == SFPrintDocument::Change::frame
            || change == SFPrintDocument::Change::completed)
            widget->refreshSize();
        else if (change == SFPrintDocument::Change::hasPages)
            widget->update();
    });
    setWidget(m_widget);
    // Asking for the view starts the rendering, so the observer is already set by now and the
    // first changes reach the widget.
    m_document->documentView();
    m_widget->refreshSize();
}

SFPrintDocumentWidget::SFPrintDocumentWidget(std::shared_ptr<SFPrintDocument> document,
                                             SFPrintClipView *clip)
    : m_document(std::move(document)), m_clip(clip)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills the background itself.
    setAutoFillBackground(false);
}

void SFPrintDocumentWidget::refreshSize()
{
    const auto view = m_document->documentView();
    resize(view->frame.size().toSize());
    update();
}

void SFPrintDocumentWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(event->rect(), m_document->backgroundColor);
    const auto view = m_document->documentView();
    const QRectF visible = event->rect();
    bool hit = false;
    // The flipped platform offset (0, -1) puts the shadow below the sheet.
    const QPointF shadowOffset(m_document->shadowOffset.x(), -m_document->shadowOffset.y());
    // The loop ends at the first page outside the exposed area after one inside it, which relies
    // on pages() listing the pages in their order on the view.
    for (const auto &page : view->pages()) {
        if (!page->frame.intersects(visible)) {
            if (hit)
                break;
            continue;
        }
        hit = true;
        const int blur = int(m_document->shadowBlurRadius);
        QColor shadow = m_document->shadowColor;
        // Nested translucent rectangles imitate a blur. With a radius of 3, three rectangles grow
        // by 3, 2 and 1 pixels, each at a quarter of the shadow's alpha, so the shade deepens
        // towards the page, which is drawn last and on top.
        for (int step = blur; step >= 1; --step) {
            shadow.setAlphaF(m_document->shadowColor.alphaF() / (blur + 1));
            painter.fillRect(
                page->frame.translated(shadowOffset).adjusted(-step, -step, step, step), shadow);
        }
        page->draw(painter);
    }
}

void SFPrintDocumentWidget::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *vertical = m_clip->verticalScrollBar();
    QScrollBar *horizontal = m_clip->horizontalScrollBar();
    // QScrollBar limits setValue() to its range, so no step needs a bounds check.
    switch (event->key()) {
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + arrowStep);
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - arrowStep);
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + arrowStep);
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - arrowStep);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        vertical->setValue(vertical->value() + vertical->pageStep());
        break;
    case Qt::Key_PageUp:
        vertical->setValue(vertical->value() - vertical->pageStep());
        break;
    case Qt::Key_Home:
        vertical->setValue(vertical->minimum());
        break;
    case Qt::Key_End:
        vertical->setValue(vertical->maximum());
        break;
    // Other keys go to the base class, and the early return leaves its decision on the event
    // untouched.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SFPrintDocumentWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
