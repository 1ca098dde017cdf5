/*
 * Ties one document to a column of field controllers, a footer strip and a web view of its
 * history. When a document is set, addRepresentedObjectObservers loads the view, builds the
 * history view, fills the column and then starts listening. Notifications and changes of the
 * "doctype" value lead back to handleUpdateView, which throws the column away and builds it anew.
 * Presses in the footer come back through callbacks, which switch the history, unlock the document
 * or send a confirm command. m_showingHistory decides whether a rebuild feeds the history view
 * too.
 */
#include "SidebarRight/Views/qk-info-view-controller.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/AppKit/command-router.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/info-date.h"
#include "SidebarRight/Props/Views/info-field-factory.h"
#include "SidebarRight/Props/info-field-kind.h"
#include "SidebarRight/Views/qk-info-footer-view-controller.h"
#include "SidebarRight/Views/qk-info-panel-host.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString docUidKey = QStringLiteral("docUID");

} // namespace

QKInfoViewController::QKInfoViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                           QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKInfoViewController::~QKInfoViewController() = default;

// Null when the represented object is empty or is a managed object of another kind, so callers
// have to check the result.
std::shared_ptr<DocumentSchema> QKInfoViewController::document() const
{
    return std::dynamic_pointer_cast<DocumentSchema>(
        representedObject().value<platform::ManagedObjectPtr>());
}

QWidget *QKInfoViewController::loadView()
{
    // The column and the footer container have to exist before setupFooter, which adds the footer
    // to the container's layout. The column takes the spare height by its stretch of 1, and the
    // container has no stretch.
    QWidget *view = VqViewController::loadView();
    view->setObjectName(nibName());
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_listedView = new VqListedView(view);
    m_listedView->setObjectName(QStringLiteral("listedView"));
    column->addWidget(m_listedView, 1);
    m_footerContainer = new QWidget(view);
    m_footerContainer->setObjectName(QStringLiteral("footerContainer"));
    auto *footerLayout = new QVBoxLayout(m_footerContainer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_footerContainer);
    m_listedView->setViewController(this);
    setupFooter();
    return view;
}

void QKInfoViewController::setupFooter()
{
    auto *footer = new QKInfoFooterViewController(this);
    m_footerViewController = footer;
    // The footer keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // panel is gone.
    QPointer<QKInfoViewController> self(this);
    footer->onConfirm = [self](bool paid) {
        if (self)
            self->confirm(paid);
    };
    footer->onUnlock = [self] {
        if (self)
            self->unlockDocument();
    };
    footer->onToggleHistory = [self] {
        if (self)
            self->setShowingHistory(!self->m_showingHistory);
    };
    addChildController(footer);
    m_footerContainer->layout()->addWidget(footer->view());
}

void QKInfoViewController::setupHistoryView()
{
    // Built once and kept for later documents. Without a library nothing is made, and the next
    // document set tries again.
    if (m_historyWebViewController)
        return;
    const auto owner = library();
    if (!owner)
        return;
    auto *history = new QKHistoryWebViewController(owner, this);
    m_historyWebViewController = history;
    addChildController(history);
    QWidget *panel = view();
    // Relies on loadView having given the panel a QVBoxLayout with the column at index 0 and the
    // footer at 1. Inserting at 1 moves the footer to 2.
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    // In the column's place, above the footer.
    column->insertWidget(1, history->view(), 1);
    history->view()->setVisible(m_showingHistory);
}

void QKInfoViewController::addRepresentedObjectObservers()
{
    // The view is loaded first because handleUpdateView gives up without the column. The history
    // view comes before it too, so that a panel already showing the history hands it the new
    // document in the same pass.
    view();
    setupHistoryView();
    handleUpdateView();
    observeNotifications();
    if (const auto shown = document()) {
        QPointer<QKInfoViewController> self(this);
        // The rebuild is put off to the event loop, so the column isn't torn down in the middle of
        // the change that asked for it.
        m_kindObserver = shown->addObserver(QStringLiteral("doctype"), [self](const auto &) {
            if (self)
                self->scheduleRebuild();
        });
    }
}

void QKInfoViewController::removeRepresentedObjectObservers()
{
    m_n.removeObservers();
    // The observer's number was given out by the document it watches, so this has to run while
    // document() still returns that one.
    if (const auto shown = document(); shown && m_kindObserver)
        shown->removeObserver(*m_kindObserver);
    m_kindObserver.reset();
}

void QKInfoViewController::prepareForDestruction()
{
    vqLog().debug(QStringLiteral("#deinit QKInfoViewController"));
    // The notification handlers hold a bare `this`, so they are dropped before the base class
    // takes the panel down.
    m_n.removeObservers();
    VqViewController::prepareForDestruction();
}

void QKInfoViewController::observeNotifications()
{
    const auto here = platform::NotificationDelivery::onThreadOf(this);
    m_n.addObserver(NotificationName::vqShouldUpdateView, here,
                    [this](const platform::Notification &note) {
                        // A renewal for another library's windows would throw away an edit
                        // under way here.
                        const auto owner = library();
                        if (NotificationName::isForLibrary(
                                note.userInfo, owner ? owner->mainContext().get() : nullptr))
                            handleUpdateView();
                    });
    m_n.addObserver(NotificationName::vqDidImportItem, here,
                    [this](const platform::Notification &notification) {
                        handleUpdateBusy(notification.userInfo);
                    });
    m_n.addObserver(NotificationName::vqDidChangeRevisionSafetyMode, here,
                    [this](const platform::Notification &) { handleRevisionSafetyModeChanged(); });
}

QList<VqViewControllerBase *>
QKInfoViewController::infoFieldControllers(const DocumentSchema &document,
                                           const std::shared_ptr<QKFolvaraLibrary> &library) const
{
    const auto settings = library ? library->settingsShare() : nullptr;
    QList<VqViewControllerBase *> fields;
    // The order of the kinds becomes the order of the rows. A kind for which the factory returns
    // null is left out. The controllers belong to whoever takes the list; in handleUpdateView that
    // is the listed view, which deletes them when it removes them.
    for (InfoFieldKind kind : vqInfoFieldKinds(document, settings.get(), vqDebugEnabled())) {
        if (VqViewControllerBase *field = vqMakeInfoField(kind, library))
            fields.append(field);
    }
    return fields;
}

void QKInfoViewController::handleUpdateView()
{
    // Cleared ahead of the early return, so a rebuild that can't run doesn't block later ones. It
    // also cancels a queued one: if "doctype" changes and an update notification arrives before
    // the timer, the timer finds false and the column is built once.
    m_rebuildScheduled = false;
    const auto shown = document();
    const auto owner = library();
    if (!shown || !owner || !owner->mainContext() || !m_listedView)
        return;
    const QList<VqViewControllerBase *> fields = infoFieldControllers(*shown, owner);
    // Read before the old rows go, because removing them takes the column out of the scroll area.
    // It can be restored only after layoutColumn, when the new height is known.
    const QPoint origin = m_listedView->visibleOrigin();
    m_listedView->removeAllViewControllers();
    m_listedView->addViewControllers(fields);
    m_listedView->layoutColumn();
    m_listedView->restoreScrollPosition(origin);
    handInTextFields();
    updateFooter();
    // A hidden history view isn't fed here; setShowingHistory hands it the document when it is
    // opened.
    if (m_showingHistory && m_historyWebViewController) {
        m_historyWebViewController->setCurrentDocument(shown);
        m_historyWebViewController->emitCurrentHistory();
    }
}

void QKInfoViewController::scheduleRebuild()
{
    // Several changes in one turn of the event loop end in one rebuild. The timer has the panel as
    // its context, so it doesn't fire after the panel is destroyed.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildScheduled)
            handleUpdateView();
    });
}

void QKInfoViewController::handInTextFields()
{
    // The detail pane tints the fields of found values while the pointer is over one.
    auto *pane = dynamic_cast<QKInfoPanelHost *>(referenceController());
    // The reference controller is asked first, and the parent only if the former isn't a panel
    // host.
    if (!pane)
        pane = dynamic_cast<QKInfoPanelHost *>(parentController());
    if (!pane || !m_listedView)
        return;
    // The field handed over earlier belonged to a row that has just been removed, so the pane lets
    // go of it even if the new column has no date.
    pane->setDateTextField(nullptr);
    for (VqViewControllerBase *field : m_listedView->viewControllers()) {
        if (auto *date = qobject_cast<InfoDate *>(field))
            pane->setDateTextField(date->dateTextField());
    }
}

void QKInfoViewController::handleUpdateBusy(const QVariantMap &userInfo)
{
    QVariantMap dictionary = userInfo;
    // The dictionary may lie under objectKey or be the user info itself: with "A1" shown, both
    // {objectKey: {"docUID": "A1"}} and {"docUID": "A1"} rebuild. If objectKey is there but holds
    // no map, the notification is ignored, even with a "docUID" beside it.
    if (userInfo.contains(NotificationName::objectKey)) {
        const QVariant object = userInfo.value(NotificationName::objectKey);
        if (object.typeId() != QMetaType::QVariantMap)
            return;
        dictionary = object.toMap();
    }
    const QVariant uid = dictionary.value(docUidKey);
    const auto shown = document();
    // A document that has no uid yet matches nothing, and neither does a "docUID" that isn't a
    // string.
    if (!shown || uid.typeId() != QMetaType::QString || !shown->uid()
        || uid.toString() != *shown->uid())
        return;
    handleUpdateView();
}

void QKInfoViewController::handleRevisionSafetyModeChanged()
{
    if (document())
        updateFooter();
}

void QKInfoViewController::updateFooter()
{
    const auto shown = document();
    const auto owner = library();
    const auto settings = owner ? owner->settingsShare() : nullptr;
    if (!shown || !settings || !m_footerViewController)
        return;
    // The values are handed over together before reload(), which makes the strip take them up.
    m_footerViewController->doc = shown;
    m_footerViewController->settings = settings;
    m_footerViewController->showPayment = settings->sShowPayment();
    m_footerViewController->showingHistory = m_showingHistory;
    m_footerViewController->reload();
}

void QKInfoViewController::setShowingHistory(bool showing)
{
    m_showingHistory = showing;
    if (m_listedView)
        m_listedView->setVisible(!showing);
    if (m_historyWebViewController)
        m_historyWebViewController->view()->setVisible(showing);
    if (m_footerViewController) {
        // The footer has a copy of the flag, so it is renewed along with the panel's own.
        m_footerViewController->showingHistory = showing;
        m_footerViewController->reload();
    }
    // Rebuilds skip the history while it is hidden, so it may still hold an earlier document when
    // it is opened.
    if (const auto shown = document(); showing && shown && m_historyWebViewController) {
        m_historyWebViewController->setCurrentDocument(shown);
        m_historyWebViewController->emitCurrentHistory();
    }
}

void QKInfoViewController::unlockDocument()
{
    const auto shown = document();
    if (!shown)
        return;
    shown->setConfirmed(false);
    // A document without a context is unlocked in memory but not saved. The rebuild below runs in
    // both cases.
    if (platform::ManagedObjectContext *moc = shown->managedObjectContext())
        vqSaveAndHandleError(*moc);
    handleUpdateView();
}

void QKInfoViewController::confirm(bool paid)
{
    const QString command
        = paid ? QStringLiteral("doConfirmAndPaid:") : QStringLiteral("doConfirm:");
    // An unloaded panel passes no window, rather than loading its view just to find one.
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    // The document isn't changed here; that is up to whoever handles the command. If nobody does,
    // the press leaves only a log line.
    if (!platform::CommandRouter::shared().perform(command, this, window))
        vqLog().debug(QStringLiteral("#info nobody handles %1").arg(command));
}
