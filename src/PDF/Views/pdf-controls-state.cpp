/*
 * Holds its own copy of the PDF view's display mode and auto-scaling and carries it both ways:
 * syncFromPDFView reads the view into the fields, while a button changes a field and
 * applyToPDFView writes it back. Listeners learn of new values through changed(). The button
 * actions end by starting the fade-out wait again, and at most one wait counts at a time, the
 * timer in m_hideTimer.
 */
#include "PDF/Views/pdf-controls-state.h"

#include "Database/Schema/document-schema.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"

#include <QCursor>
#include <QMenu>
#include <memory>

namespace {

// Handed out by reference so that setHideDelay writes the value hideDelay reads. A timer takes the
// delay when it is started, so a new value leaves a running wait alone.
std::chrono::milliseconds &storedHideDelay()
{
    static std::chrono::milliseconds delay {2000};
    return delay;
}

} // namespace

PDFControlsState::PDFControlsState(QKPDFView *pdfView, QObject *parent)
    : QObject(parent), m_pdfView(pdfView)
{ }

QKPDFView *PDFControlsState::pdfView() const
{
    return m_pdfView.data();
}

PDFControlsState::~PDFControlsState()
{
    stopHideTimer();
}

std::chrono::milliseconds PDFControlsState::hideDelay()
{
    return storedHideDelay();
}

void PDFControlsState::setHideDelay(std::chrono::milliseconds delay)
{
    storedHideDelay() = delay;
}

void PDFControlsState::setVisible(bool visible)
{
    // Mouse movements call this again and again with true; only a real change is announced.
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    Q_EMIT changed();
}

void PDFControlsState::syncFromPDFView()
{
    QKPDFView *view = m_pdfView;
    if (!view)
        return;
    m_displayMode = view->displayMode();
    m_autoScales = view->autoScales();
    const std::shared_ptr<DocumentSchema> document
        = view->viewController() ? view->viewController()->representedDocument() : nullptr;
    m_isLocked = document && document->vqIsLocked();
    Q_EMIT changed();
}

void PDFControlsState::applyToPDFView()
{
    if (QKPDFView *view = m_pdfView) {
        if (m_displayMode != view->displayMode()) {
            view->setDisplayMode(m_displayMode);
            QKPDFDetailViewController *pane = view->viewController();
            // A new mode changes which pages get buttons over their found values, so they are
            // drawn again. The call comes later, when the controller may be gone, hence the weak
            // pointer.
            if (QKPDFController *controller = pane ? pane->pdfController() : nullptr)
                controller->debounceRender().debounce(
                    [weak = QPointer<QKPDFController>(controller)] {
                        if (weak)
                            weak->renderFoundOverlays();
                    });
        }
        if (m_autoScales != view->autoScales())
            view->setAutoScales(m_autoScales);
    }
    Q_EMIT changed();
    scheduleHide();
}

void PDFControlsState::zoomOut()
{
    if (QKPDFView *view = m_pdfView)
        view->zoomOut();
    scheduleHide();
}

void PDFControlsState::actualSize()
{
    if (QKPDFView *view = m_pdfView) {
        view->setAutoScales(false);
        view->setScaleFactor(1.0);
    }
    // Set even without a view, and written directly because applyToPDFView would have nothing left
    // to change.
    m_autoScales = false;
    Q_EMIT changed();
    scheduleHide();
}

void PDFControlsState::zoomIn()
{
    if (QKPDFView *view = m_pdfView)
        view->zoomIn();
    scheduleHide();
}

void PDFControlsState::toggleAutoScales()
{
    m_autoScales = !m_autoScales;
    applyToPDFView();
}

void PDFControlsState::selectDisplayMode(PDFDisplayMode mode)
{
    m_displayMode = mode;
    applyToPDFView();
}

void PDFControlsState::showPDFMenu()
{
    QKPDFView *view = m_pdfView;
    if (!view)
        return;
    stopHideTimer();
    setVisible(true);
    view->currentPageIndex = view->pageAtCentre();
    const std::unique_ptr<QMenu> menu(view->pageMenu(true));
    // exec() runs an event loop in which this object may be destroyed, so no member may be touched
    // afterwards before this pointer is checked.
    const QPointer<PDFControlsState> self(this);
    m_isShowingMenu = true;
    menu->exec(QCursor::pos());
    if (!self)
        return;
    m_isShowingMenu = false;
    scheduleHide();
}

void PDFControlsState::stopHideTimer()
{
    if (m_hideTimer) {
        m_hideTimer->stop();
        m_hideTimer->deleteLater();
    }
    m_hideTimer = nullptr;
}

void PDFControlsState::scheduleHide()
{
    stopHideTimer();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(hideDelay());
    // Names the timer this wait belongs to. If it fires and a movement starts a second timer
    // before the queued call runs, m_hideTimer is the second one and the call does nothing.
    const QPointer<QTimer> fired(timer);
    connect(timer, &QTimer::timeout, this, [self = QPointer<PDFControlsState>(this), fired] {
        // Handed to the main queue; a movement in between has started a new wait, which wins.
        QMetaObject::invokeMethod(
            self.data(),
            [self, fired] {
                if (self && fired && self->m_hideTimer == fired)
                    self->setVisible(false);
            },
            Qt::QueuedConnection);
    });
    timer->start();
    m_hideTimer = timer;
}

void PDFControlsState::hide()
{
    stopHideTimer();
    setVisible(false);
}
