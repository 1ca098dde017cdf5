/*
 * Accepts a file dragged onto the pane for a document and passes it to the pasteboard helper under
 * that document's uid. The Qt drag events are turned into the dragging methods, whose drop action
 * then decides how the event is answered. The lock is asked of the delegate's document afresh at
 * each step, not stored, while a flag limits the rejection sound to one per drag.
 */
#include "PDF/Views/qk-pdf-drop-target-view.h"

#include "Database/Pasteboard/pasteboard-helper.h"
#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-drop-target-declarative-view.h"
#include "Platform/AppKit/beep.h"

#include <QDragEnterEvent>
#include <QMimeData>

QKPDFDropTargetView::QKPDFDropTargetView(QWidget *parent) : QWidget(parent)
{
    // Qt offers drags to shown widgets only, so the zone takes them while it is in a window.
    setAcceptDrops(true);
}

QKPDFDropTargetView::~QKPDFDropTargetView()
{
    vqLog().debug(QStringLiteral("#deinit QKPDFDropTargetView"));
}

QKPDFDropTargetDeclarativeView *QKPDFDropTargetView::hostingView() const
{
    return m_hostingView.data();
}

void QKPDFDropTargetView::setDelegate(QKPDFDetailViewController *delegate)
{
    m_delegate = delegate;
    updateDropContent();
}

bool QKPDFDropTargetView::isLocked() const
{
    const std::shared_ptr<DocumentSchema> document
        = m_delegate ? m_delegate->representedDocument() : nullptr;
    return document && document->vqIsLocked();
}

// The first call makes the content and later ones only pass on the lock. No layout is involved, so
// the geometry is set here and again on resizing; show() is needed because a child added to a
// visible parent stays hidden.
void QKPDFDropTargetView::updateDropContent()
{
    const bool locked = isLocked();
    if (m_hostingView)
        return m_hostingView->setLocked(locked);
    m_hostingView = new QKPDFDropTargetDeclarativeView(locked, this);
    m_hostingView->setGeometry(rect());
    m_hostingView->show();
}

void QKPDFDropTargetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_hostingView)
        m_hostingView->setGeometry(rect());
}

Qt::DropAction QKPDFDropTargetView::draggingEntered(const QMimeData *pasteboard)
{
    if (isLocked()) {
        // Beeps and logs once; the flag holds until the drag leaves or an unlocked document is
        // entered.
        if (!m_didShowLockedFeedback) {
            m_didShowLockedFeedback = true;
            platform::beep();
            vqLog().info(QStringLiteral("Drop rejected: document is locked for revision safety"));
        }
        return Qt::IgnoreAction;
    }
    m_didShowLockedFeedback = false;
    return PasteboardHelper::containsSupportedType(pasteboard) ? Qt::LinkAction : Qt::IgnoreAction;
}

// Moves arrive continually, so a locked document is turned away here before the feedback in
// draggingEntered. Otherwise the type check is simply repeated.
Qt::DropAction QKPDFDropTargetView::draggingUpdated(const QMimeData *pasteboard)
{
    if (isLocked())
        return Qt::IgnoreAction;
    return draggingEntered(pasteboard);
}

void QKPDFDropTargetView::draggingExited()
{
    m_didShowLockedFeedback = false;
}

// Checks the document and its lock again, as either may have changed since the drag entered. A
// document also implies a delegate, so the delegate needs no test of its own below.
bool QKPDFDropTargetView::performDragOperation(const QMimeData *pasteboard)
{
    const std::shared_ptr<DocumentSchema> document
        = m_delegate ? m_delegate->representedDocument() : nullptr;
    if (!document || document->vqIsLocked())
        return false;
    return PasteboardHelper::shared().read(pasteboard, m_delegate->library(), document->uid());
}

namespace {

// A locked zone keeps the drag (so that it hears the drag leave) with no operation, which
// shows the not-allowed cursor; a drag of nothing usable is refused outright.
template<class Event>
void answer(Event *event, Qt::DropAction action, bool locked)
{
    if (action == Qt::IgnoreAction && !locked) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace

void QKPDFDropTargetView::dragEnterEvent(QDragEnterEvent *event)
{
    answer(event, draggingEntered(event->mimeData()), isLocked());
}

void QKPDFDropTargetView::dragMoveEvent(QDragMoveEvent *event)
{
    answer(event, draggingUpdated(event->mimeData()), isLocked());
}

void QKPDFDropTargetView::dragLeaveEvent(QDragLeaveEvent *event)
{
    draggingExited();
    event->accept();
}

void QKPDFDropTargetView::dropEvent(QDropEvent *event)
{
    if (performDragOperation(event->mimeData())) {
        // Reported as a link, not a move, so the source has no reason to delete its original.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}
