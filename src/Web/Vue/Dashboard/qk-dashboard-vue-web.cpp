/*
 * Tells the dashboard page which documents the list beside it stands for. Selection changes and
 * appearances both go through scheduleEmit(), whose debouncer later calls emitSelectedObjects();
 * that builds a fresh DashboardSelection and sends it over the host's bridge. Because the state is
 * read at sending time, a burst ends with the latest selection. Hiding cancels a waiting emit, and
 * clean-up also removes the observer.
 */
#include "Web/Vue/Dashboard/qk-dashboard-vue-web.h"

#include "Database/CoreData/fetch-records.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "TreeObjects/qk-state.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Webview/webview-bridge.h"

#include <QCoreApplication>

QKDashboardVueWeb::QKDashboardVueWeb(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VueBaseViewController(std::move(library), parent)
{ }

QKDashboardVueWeb::~QKDashboardVueWeb()
{
    // The base destructor cannot reach this class's performCleanup() any more, so a waiting emit
    // is ended here.
    m_debounceSelections.dispose();
}

void QKDashboardVueWeb::setArrayController(VqSafeArrayController *controller)
{
    m_arrayController = controller;
}

const DashboardDocumentList *QKDashboardVueWeb::documentList() const
{
    // The cast gives null both for a missing controller and for one that does not implement the
    // interface.
    return dynamic_cast<const DashboardDocumentList *>(m_arrayController.data());
}

std::optional<QUrl> QKDashboardVueWeb::startURL() const
{
    const std::optional<QUrl> base = VueBaseViewController::startURL();
    if (!base)
        return std::nullopt;
    // The page is chosen by the fragment: "index.html" becomes "index.html#/dashboard".
    return QUrl(base->toString() + QStringLiteral("#/dashboard"));
}

void QKDashboardVueWeb::setupWebView()
{
    VueBaseViewController::setupWebView();
    const QPointer<QKDashboardVueWeb> self(this);
    m_n.addObserver(NotificationName::vqDidUpdateDocumentsSelection,
                    platform::NotificationDelivery::onThreadOf(QCoreApplication::instance()),
                    [self](const platform::Notification &) {
                        if (self)
                            self->scheduleEmit();
                    });
    // The base set-up has just given the host its bridge, so this must follow it.
    if (WebViewBridge *bridge = host()->bridge()) {
        bridge->_on(QStringLiteral("ready"), [](const std::optional<QString> &value) {
            const BridgeOnReadyInfo info = BridgeOnReadyInfo::fromJSONString(value);
            vqLog().info(QStringLiteral("#web VueBaseViewController: WebView is ready {version: ")
                         + QString::number(info.version) + QStringLiteral(", app: ") + info.app
                         + QLatin1Char('}'));
        });
    }
}

void QKDashboardVueWeb::setupViewVisible()
{
    VueBaseViewController::setupViewVisible();
    // The base sends "ready" first; the selection follows after the debounce delay.
    scheduleEmit();
}

void QKDashboardVueWeb::cleanupViewVisible()
{
    vqLog().debug(QStringLiteral("#web cleanupViewVisible"));
    m_debounceSelections.cancel();
    VueBaseViewController::cleanupViewVisible();
}

void QKDashboardVueWeb::scheduleEmit()
{
    if (didPerformCleanup())
        return;
    const QPointer<QKDashboardVueWeb> self(this);
    m_debounceSelections.debounce([self] {
        if (self)
            self->emitSelectedObjects();
    });
}

void QKDashboardVueWeb::performCleanup()
{
    // The base sets the flag, so this class tests it first and does its own steps before passing
    // the call on.
    if (didPerformCleanup())
        return;
    m_debounceSelections.cancel();
    m_n.removeObservers();
    VueBaseViewController::performCleanup();
}

DashboardSelection QKDashboardVueWeb::currentSelection() const
{
    DashboardSelection selection;
    const DashboardDocumentList *controller = documentList();
    if (controller) {
        for (const auto &document : controller->activeRecords()) {
            const std::optional<QString> uid = document->uid();
            // A document without a uid could not be named to the page, so it is left out.
            if (uid && !uid->isEmpty())
                selection.items.append(*uid);
        }
    }
    vqLog().debug(QStringLiteral("#web emitSelectedObjects ")
                  + QString::number(selection.items.size()) + QStringLiteral(" items"));
    // Without a list nothing can be called complete, so the title is withheld in that case too.
    const bool partlySelected = !controller || !controller->isFullySelected();

    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // The early returns still deliver the uids collected above; just the previous period and the
    // title stay empty.
    if (!lib)
        return selection;
    const QKState &state = lib->state();
    const QKTreeObjectPtr node = state.currentTreeObject;
    if (!node)
        return selection;
    const auto *journal = dynamic_cast<const QKJournalTreeObject *>(node.get());
    const std::shared_ptr<platform::ManagedObjectContext> moc = lib->mainContext();
    // Only a journal node that defines a previous period adds itemsPrevious; for other nodes the
    // list stays empty.
    if (journal && journal->predicatePreviousPeriod && moc) {
        const platform::Predicate previous = platform::Predicate::andPredicate(
            {*journal->predicatePreviousPeriod,
             platform::Predicate::fromFormat(u"(deleted_ <> TRUE)")});
        const auto documents = vqFetchRecords<DocumentSchema>(*moc, previous);
        // The block writes to selection and reads state by reference, so it has to finish before
        // this method goes on.
        moc->performAndWait([&] {
            for (const auto &document : documents) {
                // The filter bar is applied to the fetched records one by one, and no filter lets
                // them all pass. Of five fetched documents, two rejected by the filter and one
                // without a uid leave two entries.
                if (state.currentFilterPredicate
                    && !state.currentFilterPredicate->evaluate(*document))
                    continue;
                const std::optional<QString> uid = document->uid();
                if (uid && !uid->isEmpty())
                    selection.itemsPrevious.append(*uid);
            }
        });
    }
    // With three listed documents, selecting none or all three sends the node's title; selecting
    // one sends none.
    if (!partlySelected)
        selection.title = node->dashboardTitle();
    return selection;
}

void QKDashboardVueWeb::emitSelectedObjects()
{
    // This method is public and can be called without the debouncer, so it repeats the check made
    // in scheduleEmit().
    if (didPerformCleanup())
        return;
    const DashboardSelection selection = currentSelection();
    WebViewBridge *bridge = host()->bridge();
    if (!bridge)
        return;
    const BridgeEmitDashboardSelectionChangedInfo info {selection.items, selection.itemsPrevious,
                                                        selection.title};
    bridge->_emit(QStringLiteral("dashboardSelectionChanged"), info.toJSONString());
}
