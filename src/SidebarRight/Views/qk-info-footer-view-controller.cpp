/*
 * Builds the footer of the info panel and keeps it in step with the document and settings records.
 * A change of an observed key, or Alt going down or up, leads to showState(), which works out the
 * element and the confirm action anew and updates the widgets; presses leave through the
 * callbacks. The controller wraps this view: reload() needs both records, builds a new view from
 * the controller's current fields and retires the old one.
 */
#include "SidebarRight/Views/qk-info-footer-view-controller.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Views/qk-unlock-popover-view.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The record keys the footer shows.
const QStringList documentKeys {QStringLiteral("busy"), QStringLiteral("confirmed"),
                                QStringLiteral("doctype")};
const QStringList settingsKeys {QStringLiteral("sRevisionSafetyMode")};

} // namespace

// Both records must be non-null, as observers are registered on them and showState() dereferences
// them. The two flags are copied, so a change of either needs a new view.
QKInfoFooterView::QKInfoFooterView(std::shared_ptr<DocumentSchema> doc,
                                   std::shared_ptr<SettingsSchema> settings, bool showPayment,
                                   bool showingHistory, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_doc(std::move(doc)), m_settings(std::move(settings)),
      m_showPayment(showPayment), m_showingHistory(showingHistory),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("infoFooter"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    stack->addWidget(divider);

    auto *rowWidget = new QWidget(this);
    rowWidget->setFixedHeight(40);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_progress = new QProgressBar(rowWidget);
    // An empty range makes QProgressBar show a moving busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    m_unlock = new QPushButton(vqLocalized(QStringLiteral("gobd.unlockButton")), rowWidget);
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    m_confirm = new QPushButton(rowWidget);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    m_confirmed = new QLabel(
        QStringLiteral("\u2713 ") + vqLocalized(QStringLiteral("info.confirmed")), rowWidget);
    m_confirmed->setObjectName(QStringLiteral("confirmedLabel"));
    // The four elements get the same stretch, and showState() shows exactly one of them at a time,
    // so the visible one fills the room beside the switch.
    for (QWidget *element :
         {static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_unlock),
          static_cast<QWidget *>(m_confirm), static_cast<QWidget *>(m_confirmed)}) {
        element->setSizePolicy(QSizePolicy::Expanding, element->sizePolicy().verticalPolicy());
        row->addWidget(element, 1);
    }
    m_switch = new QKSegmentedControl(
        {vqLocalized(QStringLiteral("Info")), vqLocalized(QStringLiteral("History"))}, rowWidget);
    m_switch->setObjectName(QStringLiteral("historySwitch"));
    m_switch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set before segmentActivated is connected below, so choosing the initial segment cannot reach
    // the toggle callback.
    m_switch->setSelectedIndex(m_showingHistory ? 1 : 0);
    m_switch->setToolTip(vqLocalized(m_showingHistory ? QStringLiteral("info.showInfo")
                                                      : QStringLiteral("info.showHistory")));
    row->addWidget(m_switch);
    stack->addWidget(rowWidget);

    m_popover = new platform::Popover(this);
    m_popover->setContentWidget(new QKUnlockPopoverView([this] { pressedUnlockInPopover(); }));

    connect(m_confirm, &QPushButton::clicked, this, &QKInfoFooterView::pressedConfirm);
    connect(m_unlock, &QPushButton::clicked, this,
            [this] { m_popover->showRelativeTo(m_unlock->rect(), m_unlock, Qt::TopEdge); });
    connect(m_switch, &QKSegmentedControl::segmentActivated, this, [this] {
        if (m_callbacks.onToggleHistory)
            m_callbacks.onToggleHistory();
    });

    // The redraw is queued, so it runs from the event loop and not in the middle of the record's
    // notification. The guarded pointer covers a view that is already gone when an observer fires,
    // and Qt drops a queued call whose receiver has been destroyed.
    QPointer<QKInfoFooterView> self(this);
    const auto redraw = [self](const auto &) {
        if (self)
            QMetaObject::invokeMethod(self, &QKInfoFooterView::showState, Qt::QueuedConnection);
    };
    for (const QString &key : documentKeys)
        m_docObservers.append(m_doc->addObserver(key, redraw));
    for (const QString &key : settingsKeys)
        m_settingsObservers.append(m_settings->addObserver(key, redraw));
    // Fills the widgets for the first time; until here the confirm button has no text.
    showState();
}

// The records are shared and can outlive the view, so its observers have to be taken off them. The
// key monitoring is ended here too, because hideEvent() of this class is no longer reached once
// the base destructor runs.
QKInfoFooterView::~QKInfoFooterView()
{
    stopMonitoringFlags();
    for (quint64 id : std::as_const(m_docObservers))
        m_doc->removeObserver(id);
    for (quint64 id : std::as_const(m_settingsObservers))
        m_settings->removeObserver(id);
}

bool QKInfoFooterView::showUnlockPopover() const
{
    return m_popover && m_popover->isVisible();
}

void QKInfoFooterView::showState()
{
    // The element comes first, as the confirm action depends on it. The action is kept in a member
    // so that a later press uses the one whose text is on the button.
    m_element = vqInfoFooterElement(*m_doc, *m_settings);
    m_confirmAction = vqInfoConfirmAction(m_element, *m_doc, m_showPayment, m_optionKeyDown);
    m_progress->setVisible(m_element == InfoFooterElement::busy);
    m_unlock->setVisible(m_element == InfoFooterElement::unlock);
    const bool confirming
        = m_element == InfoFooterElement::confirm || m_element == InfoFooterElement::finalize;
    m_confirm->setVisible(confirming);
    m_confirm->setText(vqLocalized(m_confirmAction.textKey));
    m_confirmed->setVisible(m_element == InfoFooterElement::none);
    // A popover left open would still offer to unlock a document that is no longer locked, for
    // instance after the mode was switched off.
    if (m_element != InfoFooterElement::unlock && m_popover)
        m_popover->close();
}

void QKInfoFooterView::pressedConfirm()
{
    // What the button reads is what it does.
    if (m_callbacks.onConfirm)
        m_callbacks.onConfirm(m_confirmAction.paid);
}

void QKInfoFooterView::pressedUnlockInPopover()
{
    // Closed before the callback runs, since the callback may lead to a reload that replaces this
    // view and the popover with it.
    m_popover->close();
    if (m_callbacks.onUnlock)
        m_callbacks.onUnlock();
}

// Installed on the application, so it sees the events of all its objects, and one key press can
// pass several times on its way up the parents. Redrawing only when the state flips makes such
// repeats harmless.
bool QKInfoFooterView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The press and release of Alt itself tell by their kind: platforms differ in whether
        // such an event's modifiers hold the key already or still.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Pressing A while Alt is held counts as down by its modifiers; releasing Alt counts as up
        // whatever its modifiers say.
        const bool down = key->key() == Qt::Key_Alt ? event->type() == QEvent::KeyPress
                                                    : bool(key->modifiers() & Qt::AltModifier);
        if (down != m_optionKeyDown) {
            m_optionKeyDown = down;
            showState();
        }
    } else if (event->type() == QEvent::ApplicationDeactivate && m_optionKeyDown) {
        // The release happens elsewhere and never arrives.
        m_optionKeyDown = false;
        showState();
    }
    // The event is only watched here: the base class decides the answer, so the key still reaches
    // its receiver.
    return QWidget::eventFilter(watched, event);
}

void QKInfoFooterView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keys are watched only while the view is shown, and the flag remembers whether the filter is
    // in place.
    if (!m_flagsMonitor) {
        qApp->installEventFilter(this);
        m_flagsMonitor = true;
    }
}

void QKInfoFooterView::hideEvent(QHideEvent *event)
{
    stopMonitoringFlags();
    QWidget::hideEvent(event);
}

// Reached from both hideEvent() and the destructor; the flag turns the second call into a no-op.
void QKInfoFooterView::stopMonitoringFlags()
{
    if (!m_flagsMonitor)
        return;
    qApp->removeEventFilter(this);
    m_flagsMonitor = false;
}

QKInfoFooterViewController::QKInfoFooterViewController(QObject *parent)
    : VqViewControllerBase(nullptr, parent)
{
    didFinishInit();
}

// Makes only an empty container. The footer goes into its layout in reload(), so it can be
// exchanged while the container stays.
QWidget *QKInfoFooterViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("infoFooterContainer"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    return view;
}

void QKInfoFooterViewController::reload()
{
    // Until both records are set nothing is built, and a footer already shown stays.
    if (!doc || !settings)
        return;
    // The callbacks guard against a controller that is gone and a handler that is not set. They
    // read the handler at the time of the press, so one assigned after reload() is still used.
    QPointer<QKInfoFooterViewController> self(this);
    QKInfoFooterView::Callbacks callbacks {
        [self](bool paid) {
            if (self && self->onConfirm)
                self->onConfirm(paid);
        },
        [self] {
            if (self && self->onUnlock)
                self->onUnlock();
        },
        [self] {
            if (self && self->onToggleHistory)
                self->onToggleHistory();
        },
    };
    auto *next
        = new QKInfoFooterView(doc, settings, showPayment, showingHistory, std::move(callbacks));
    // The old content may be the sender of the press that led here: it goes after this event.
    if (m_hostingView) {
        // Hiding takes the old view out of the layout's arrangement at once and, through its
        // hideEvent(), ends its key monitoring before the deferred deletion.
        m_hostingView->hide();
        m_hostingView->deleteLater();
    }
    m_hostingView = next;
    view()->layout()->addWidget(next);
    // At once, not with the layout's deferred show: no frame without footer.
    next->show();
}
