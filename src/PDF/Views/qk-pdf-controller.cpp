/*
 * Binds a document record's file bytes and loading state to a PDF view and lays buttons over the
 * values found on its first pages. Changes in the record enter through setAssetData and
 * setAssetLoadingState, which bring them to the main thread, where the apply methods load or clear
 * the document and update the loading overlay. Each loaded document asks for renderFoundOverlays
 * through a debouncer. The controls HUD is created with the view and driven by the event filter,
 * which sees movement, leaving and resizing.
 */
#include "PDF/Views/qk-pdf-controller.h"

#include "Database/Assets/asset-loading-state.h"
#include "Database/Schema/document-schema.h"
#include "Javascript/javascript-features-api.h"
#include "Library/qk-folvara-library.h"
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/UI/modifier-keys.h"
#include "PDF/Views/asset-loading-overlay-view.h"
#include "PDF/Views/pdf-controls-overlay.h"
#include "PDF/Views/pdf-controls-state.h"
#include "PDF/Views/qk-pdf-button.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"
#include "PDF/found-overlay.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

namespace {

const QString dataKey = QStringLiteral("vqAssetDataLazy");
const QString stateKey = QStringLiteral("vqAssetLoadingState");

bool onMainThread()
{
    return platform::isMainThread();
}

// An invalid or null value means that there is no file and leads to an empty view; a valid value
// with zero bytes still counts as data and goes to the loader.
std::optional<QByteArray> bytesOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toByteArray();
}

// The pages whose values get buttons: the first three at most.
constexpr int maxOverlayPages = 3;

} // namespace

QKPDFController::QKPDFController(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKPDFController::~QKPDFController()
{
    // The record's observers hold a bare this pointer, so they must be gone before the object is.
    stopObserving();
}

QWidget *QKPDFController::loadView()
{
    auto *view = new QKPDFView;
    view->setBackgroundRole(QPalette::Dark);
    // Set before the next call, since setupPDFControls hands this pointer to the state and the
    // panel.
    m_pdfView = view;
    // Before the filters: they ask for the view, which is not there until this returns.
    setupPDFControls();
    view->installEventFilter(this);
    // Without tracking, a widget gets move events only while a mouse button is down, and the HUD
    // has to appear on plain movement.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    view->documentView()->installEventFilter(this);
    m_pdfControlsOverlay->installEventFilter(this);
    // Movement over a HUD button goes to that button, so each child that exists now is watched
    // too; otherwise the panel could fade away under the pointer.
    for (QWidget *child : m_pdfControlsOverlay->findChildren<QWidget *>())
        child->installEventFilter(this);
    return view;
}

// --- the controls HUD

PDFControlsState *QKPDFController::pdfControlsState() const
{
    return m_pdfControlsState.data();
}

PDFControlsOverlay *QKPDFController::pdfControlsOverlay() const
{
    return m_pdfControlsOverlay.data();
}

void QKPDFController::setupPDFControls()
{
    m_pdfControlsState = new PDFControlsState(m_pdfView, this);
    // Filled before the panel is made, so that the panel starts out from the view's real mode,
    // scaling and lock.
    m_pdfControlsState->syncFromPDFView();
    m_pdfControlsOverlay = new PDFControlsOverlay(m_pdfControlsState, m_pdfView);
    // A change can alter the panel's size, for instance when a locked document drops the page-menu
    // button, so it is placed again.
    connect(m_pdfControlsState, &PDFControlsState::changed, this, [this] { placePDFControls(); });
    m_pdfControlsOverlay->setVisible(QKPDFView::pdfControlsHUDEnabled());
    placePDFControls();
}

void QKPDFController::placePDFControls()
{
    if (!m_pdfControlsOverlay || !m_pdfView)
        return;
    PDFControlsOverlay *overlay = m_pdfControlsOverlay;
    const QRect bounds = m_pdfView->rect();
    // Must come first: it settles the size that the position below is worked out from.
    overlay->fitWidth(bounds.width());
    const QMargins shadow = PDFControlsOverlay::shadowMargins();
    const QSize size = overlay->size();
    const int x = bounds.left() + (bounds.width() - size.width()) / 2;
    // Leaves 24 pixels between the visible panel and the view's lower edge, not counting the
    // shadow. In a view 600 high, an overlay of 64 with its 16 of shadow gets y = 600 - 24 - 48 =
    // 528, so the panel ends at 576. The side shadows are equal, so centring the whole widget
    // centres the panel.
    const int y = bounds.bottom() + 1 - 24 - (size.height() - shadow.bottom());
    overlay->setGeometry(QRect(QPoint(x, y), size));
    overlay->raise();
}

void QKPDFController::mouseMoved()
{
    if (!m_pdfControlsState || !QKPDFView::pdfControlsHUDEnabled() || !m_pdfDoc)
        return;
    // Mode or scaling may have changed without the HUD, so the state is read afresh before the
    // panel shows.
    m_pdfControlsState->syncFromPDFView();
    m_pdfControlsState->setVisible(true);
    m_pdfControlsState->scheduleHide();
}

void QKPDFController::updatePDFControlsVisibility()
{
    if (!m_pdfControlsOverlay || !m_pdfControlsState)
        return;
    if (QKPDFView::pdfControlsHUDEnabled()) {
        // It shows up with the next movement.
        m_pdfControlsOverlay->show();
        placePDFControls();
        return;
    }
    // Also stops the pending wait and clears isVisible, so the panel does not reappear by itself
    // when the HUD is enabled again.
    m_pdfControlsState->hide();
    m_pdfControlsOverlay->hide();
}

QKPDFDetailViewController *QKPDFController::delegate() const
{
    return m_delegate.data();
}

void QKPDFController::setDelegate(QKPDFDetailViewController *delegate)
{
    m_delegate = delegate;
}

QKPDFView *QKPDFController::pdfView()
{
    // loadView fills m_pdfView, so the view is asked for first. Code that must not bring the view
    // into being reads m_pdfView directly and copes with null.
    view();
    return m_pdfView;
}

void QKPDFController::setupViewController()
{
    if (m_pdfView)
        m_pdfView->setLibrary(library());
}

std::shared_ptr<DocumentSchema> QKPDFController::representedDocument() const
{
    // Null when nothing is represented or the record is not a document; callers check for it.
    return std::dynamic_pointer_cast<DocumentSchema>(
        representedObject().value<platform::ManagedObjectPtr>());
}

// --- bindings

void QKPDFController::addRepresentedObjectObservers()
{
    // Drops the observers of an earlier record, so that binding twice does not deliver each change
    // twice.
    stopObserving();
    const platform::ManagedObjectPtr record
        = representedObject().value<platform::ManagedObjectPtr>();
    if (!record || !record->hasKey(dataKey) || !record->hasKey(stateKey))
        return;
    // Kept apart from representedObject(), so that stopObserving removes the observers from the
    // very record they were added to.
    m_observed = record;
    if (m_pdfView && !m_pdfView->library())
        m_pdfView->setLibrary(library());
    // Both run on the record's queue; the setters take the values to the main thread.
    m_observers.append(
        record->addObserver(dataKey, [this](const platform::ManagedObject::Change &change) {
            setAssetData(bytesOf(change.newValue));
        }));
    m_observers.append(
        record->addObserver(stateKey, [this](const platform::ManagedObject::Change &change) {
            setAssetLoadingState(change.newValue.toInt());
        }));
    // Read after the observers are in place, so that no change falls between the two. A change
    // queued before this read has an older ticket and is dropped.
    readBindings();
}

void QKPDFController::readBindings()
{
    if (!m_observed)
        return;
    // The bytes first: reading them starts a download and sets the state it reaches.
    setAssetData(bytesOf(m_observed->value(dataKey)));
    setAssetLoadingState(m_observed->value(stateKey).toInt());
}

void QKPDFController::stopObserving()
{
    if (m_observed) {
        for (platform::ManagedObject::ObserverId id : std::as_const(m_observers))
            m_observed->removeObserver(id);
    }
    m_observers.clear();
    m_observed.reset();
}

void QKPDFController::removeRepresentedObjectObservers()
{
    stopObserving();
    if (m_pdfControlsState)
        m_pdfControlsState->hide();
    // Goes through the setters rather than the apply methods because they draw new tickets, which
    // void any values of the old record still waiting in the queue.
    setAssetData(std::nullopt);
    setAssetLoadingState(0);
    if (m_loadingOverlay) {
        m_loadingOverlay->deleteLater();
        m_loadingOverlay = nullptr;
    }
}

void QKPDFController::prepareForDestruction()
{
    // Observers first, since a change arriving later could ask the disposed debouncer for another
    // rendering.
    stopObserving();
    m_debounceRender.dispose();
    VqViewController::prepareForDestruction();
}

void QKPDFController::setAssetData(std::optional<QByteArray> data)
{
    // Only the latest call counts. If bytes from another thread are queued with ticket 5 and a
    // call on the main thread then draws 6 and applies at once, the queued call finds 5 != 6 and
    // does nothing, so old bytes cannot replace newer ones.
    const quint64 ticket = ++m_dataTicket;
    if (onMainThread())
        return applyAssetData(data);
    const QPointer<QKPDFController> self(this);
    // Queued on the application object to reach the main thread; the controller may be destroyed
    // before the call runs, so it is checked there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, ticket, data = std::move(data)] {
            if (self && self->m_dataTicket == ticket)
                self->applyAssetData(data);
        },
        Qt::QueuedConnection);
}

void QKPDFController::showStoredDocument()
{
    // Forgotten first, so that the same bytes count as new and are loaded.
    const std::optional<QByteArray> stored = std::exchange(m_assetData, std::nullopt);
    // With nothing stored, both sides are nullopt and the call returns at once.
    applyAssetData(stored);
}

void QKPDFController::applyAssetData(const std::optional<QByteArray> &data)
{
    // Equal bytes are not loaded again, so a repeated notification leaves the shown document and
    // its buttons alone.
    if (data == m_assetData)
        return;
    m_assetData = data;
    if (m_delegate)
        m_delegate->updateDropZone();
    // Clearing a view that was never made must not create it.
    if (!m_pdfView && !data)
        return;
    QKPDFView *view = pdfView();
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    // Loading the stored bytes here would replace the live document, so m_pdfDoc and the load
    // count stay as they are and only the buttons are drawn again.
    if (data && document && view->document() == m_pdfDoc.get()
        && view->showsNewerEditThan(document->uid().value_or(QString()), *data)) {
        // A page edit made here, stored now: the view already shows it or a newer one.
        m_debounceRender.debounce([self = QPointer<QKPDFController>(this)] {
            if (self)
                self->renderFoundOverlays();
        });
        return;
    }
    if (data) {
        if (m_loadingOverlay) {
            m_loadingOverlay->deleteLater();
            m_loadingOverlay = nullptr;
        }
        ++m_documentLoads;
        // The result may be null. The view is then given no document, and the old buttons are
        // removed at once instead of a rendering being scheduled.
        std::shared_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(*data);
        m_pdfDoc = document;
        view->setDocument(std::move(document));
        if (m_pdfDoc)
            m_debounceRender.debounce([self = QPointer<QKPDFController>(this)] {
                if (self)
                    self->renderFoundOverlays();
            });
        else
            removeAllOverlays();
        return;
    }
    // A rendering still pending was meant for the document that is now going away.
    m_debounceRender.cancel();
    removeAllOverlays();
    m_pdfDoc.reset();
    view->setDocument(nullptr);
}

void QKPDFController::setAssetLoadingState(int state)
{
    // Works like the ticket in setAssetData but has its own counter, so that a new state does not
    // void bytes still on their way.
    const quint64 ticket = ++m_stateTicket;
    if (onMainThread())
        return applyAssetLoadingState(state);
    const QPointer<QKPDFController> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, ticket, state] {
            if (self && self->m_stateTicket == ticket)
                self->applyAssetLoadingState(state);
        },
        Qt::QueuedConnection);
}

void QKPDFController::applyAssetLoadingState(int state)
{
    const bool changed = state != m_assetLoadingState;
    // Stored before the updates, because updateLoadingOverlay reads the field and takes no
    // argument.
    m_assetLoadingState = state;
    if (changed) {
        updateLoadingOverlay();
        // A file on its way is not a missing one.
        if (m_delegate)
            m_delegate->updateDropZone();
    }
}

// --- loading overlay

void QKPDFController::updateLoadingOverlay()
{
    // A number that matches no known state is treated as none, which removes the overlay.
    const std::optional<VqAssetLoadingState> mapped
        = vqAssetLoadingStateFromRaw(m_assetLoadingState);
    const VqAssetLoadingState state = mapped.value_or(VqAssetLoadingState::none);
    if (state == VqAssetLoadingState::none) {
        if (m_loadingOverlay) {
            m_loadingOverlay->deleteLater();
            m_loadingOverlay = nullptr;
        }
        return;
    }
    const QPointer<QKPDFController> self(this);
    auto retry = [self] {
        if (self)
            self->retryAssetLoading();
    };
    if (m_loadingOverlay) {
        // An overlay already there is given the new state in place, without being created again.
        m_loadingOverlay->setContent(state, retry);
        return;
    }
    QKPDFView *view = pdfView();
    m_loadingOverlay = new AssetLoadingOverlayView(state, retry, view);
    // The overlay belongs to no layout; its size is set here and followed up in eventFilter when
    // the view resizes.
    m_loadingOverlay->setGeometry(view->rect());
    m_loadingOverlay->show();
    m_loadingOverlay->raise();
}

bool QKPDFController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_pdfView) {
        if (m_loadingOverlay)
            m_loadingOverlay->setGeometry(m_pdfView->rect());
        placePDFControls();
    }
    // A menu opening over the view (the HUD's page menu) takes the pointer without it leaving;
    // the HUD's wait starts again when the menu closes.
    // The view leaves as it is destroyed, when it is no QKPDFView any more: the cast tells.
    const auto *leftView
        = event->type() == QEvent::Leave ? qobject_cast<QKPDFView *>(watched) : nullptr;
    if (leftView && leftView == m_pdfView && m_pdfControlsState
        && !m_pdfControlsState->isShowingMenu())
        m_pdfControlsState->hide();
    // The filter may be called for any QObject, so the widget check has to precede the cast. The
    // viewport is named besides the view's descendants, which take in the page area and the HUD.
    if (event->type() == QEvent::MouseMove && m_pdfView && watched->isWidgetType()
        && (watched == m_pdfView->viewport()
            || m_pdfView->isAncestorOf(static_cast<QWidget *>(watched))))
        mouseMoved();
    // Events are only watched here; whether one is swallowed is left to the base class.
    return VqViewController::eventFilter(watched, event);
}

void QKPDFController::retryAssetLoading()
{
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    if (!document)
        return;
    // The recorded state is removed before the announcement, so that whoever reacts to it no
    // longer finds the old one. The asset itself is not altered; the pair of calls only reports a
    // change, to have it read again.
    VqAssetLoading::removeState(document->asset().value_or(QString()));
    document->willChangeValue(u"asset");
    document->didChangeValue(u"asset");
}

// --- overlays

QList<QKPDFButton *> QKPDFController::overlayButtons() const
{
    if (!m_pdfView)
        return {};
    // Direct children only. Buttons that removeAllOverlays has detached no longer appear, even
    // while their deletion is pending.
    return m_pdfView->documentView()->findChildren<QKPDFButton *>(QString(),
                                                                  Qt::FindDirectChildrenOnly);
}

void QKPDFController::removeAllOverlays()
{
    const QList<QKPDFButton *> buttons = overlayButtons();
    for (QKPDFButton *button : buttons) {
        // Detached at once so that overlayButtons() stops listing the button, but deleted later,
        // as this may run while the button is still handling an event of its own. Hidden first,
        // because a widget without a parent would be a window.
        button->hide();
        button->deleteLater();
        button->setParent(nullptr);
    }
    // A button under the pointer goes without a leave event.
    if (!buttons.isEmpty() && m_delegate)
        m_delegate->overlayButtonsRemoved();
}

void QKPDFController::renderFoundOverlays()
{
    const std::shared_ptr<DocumentSchema> document = representedDocument();
    const std::shared_ptr<SmartPDFDocument> pdf = m_pdfDoc;
    QKPDFView *view = m_pdfView;
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    // If one of these is missing, the buttons already there stay; clearing them is
    // applyAssetData's task.
    if (!document || !pdf || !view || !library)
        return;
    QWidget *container = view->documentView();
    // Old buttons go first, or each rendering would lay another set over the last.
    removeAllOverlays();
    JavascriptFeaturesAPI api;
    const int pages = std::min(pdf->pageCount(), maxOverlayPages);
    // No event here: the keys of the last one count.
    const bool optionHeld = vqIsOptionKeyDown();
    // Asked only after removeAllOverlays, which has told the pane that the old buttons are gone,
    // so the answer does not count a button that no longer exists.
    const bool pointerInside = m_delegate && m_delegate->isPointerInsideOfPDFView();
    const QList<int> visible = view->visiblePages();
    for (int index = 0; index < pages; ++index) {
        const std::shared_ptr<SmartPDFPage> page = pdf->page(index);
        if (!page)
            continue;
        // Continuous modes give each of the first pages its buttons, even when scrolled out of
        // sight; the other modes only the pages on show. With page index 4 alone on show, no
        // button is made, as the loop ends at index 2.
        if (!isContinuous(view->displayMode()) && !visible.contains(index))
            continue;
        const std::optional<QVariantMap> answer
            = api.parseFeaturesFromPdfPage(page.get(), library.get());
        const QRectF mediaBox = page->bounds(platform::PDFDisplayBox::mediaBox);
        for (const FoundOverlay &overlay : foundOverlays(answer, *document, optionHeld)) {
            // From the found box to page coordinates by way of the media box, then to the view's.
            // The result fits the zoom and layout of this moment, so the buttons need rendering
            // again when those change.
            const QRectF inView
                = view->convertFromPage(foundBoxPageRect(overlay.box, mediaBox), index);
            auto *button = new QKPDFButton(container);
            // toAlignedRect rounds outwards, so the button covers the whole frame: edges at 10.3
            // and 20.6 become 10 and 21.
            button->setGeometry(foundButtonFrame(inView).toAlignedRect());
            // Delegate and element are set before the button is shown, since without both it
            // passes no entry or click on.
            button->setDelegate(m_delegate);
            button->setRepresentedObject(overlay.element);
            button->setToolTip(overlay.toolTip);
            button->setLook(foundOverlayLook(overlay.color, overlay.emphasised, pointerInside));
            button->show();
        }
    }
}
