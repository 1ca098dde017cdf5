/*
 * Chooses which of three controllers fills the area beside the list, going by the number of listed
 * and selected records. setupManager() creates the controllers and makes the first choice;
 * showSelectedViewController() makes it anew on each call. The show methods switch through
 * setDestinationViewController(), which also empties the controller being replaced. Because the
 * links are weak, each step tests them before use.
 */
#include "Lists/Views/document-list-destination-manager.h"

#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/vq-view.h"
#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"

namespace {

void warn(const char *text)
{
    vqLog().warning(QString::fromLatin1(text));
}

// The pointer is cleared even if the controller has already gone, so a repeated tearDown() skips
// it.
template<class Controller>
void releaseController(QPointer<Controller> &controller)
{
    if (controller)
        controller->release();
    controller = nullptr;
}

} // namespace

// Links are stored all together or not at all. If one is missing, the manager stays empty and
// setupManager() stops at its library check.
DocumentListDestinationManager::DocumentListDestinationManager(
    VqView *destinationView, const std::shared_ptr<QKFolvaraLibrary> &library,
    QKDocumentArrayController *arrayController)
{
    if (!library)
        warn("#lm DocumentListDestinationManager.init: Library is nil");
    else if (!arrayController)
        warn("#lm DocumentListDestinationManager.init: arrayController is nil");
    else if (!destinationView)
        warn("#lm DocumentListDestinationManager.init: destinationView is nil");
    else {
        m_destinationView = destinationView;
        m_library = library;
        m_arrayController = arrayController;
    }
}

DocumentListDestinationManager::~DocumentListDestinationManager()
{
    // Runs this class's own version even if a subclass overrides it, because the derived part is
    // already destroyed here.
    tearDown();
}

void DocumentListDestinationManager::setupManager()
{
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if (!library) {
        warn("#lm DocumentListDestinationManager.setup: Library is nil");
        return;
    }
    m_detail = new QKPDFDetailViewController(library, &m_owner);
    m_placeholder = new QKPlaceholderViewController(library, &m_owner);
    m_dashboard = new QKDashboardVue(library, &m_owner);
    // Done before the first choice below, so the dashboard has its records when it comes into
    // view.
    m_dashboard->setArrayController(m_arrayController);
    showSelectedViewController();
}

// Detaches before releasing: the dashboard loses the array controller and the view its current
// controller first, so no released controller is left on show.
void DocumentListDestinationManager::tearDown()
{
    if (m_dashboard)
        m_dashboard->setArrayController(nullptr);
    if (m_destinationView)
        m_destinationView->setViewController(nullptr);
    if (m_detail)
        m_detail->showDocument(nullptr);
    if (m_placeholder)
        m_placeholder->setRepresentedObject({});
    if (m_dashboard)
        m_dashboard->performCleanup();
    releaseController(m_detail);
    releaseController(m_placeholder);
    releaseController(m_dashboard);
}

void DocumentListDestinationManager::setDestinationViewController(VqViewControllerBase *controller)
{
    // Showing the same controller again changes nothing and, above all, does not empty it;
    // showDetailView() relies on this when the selection moves from one document to the next.
    if (!m_destinationView || m_destinationView->viewController() == controller)
        return;
    // Remembered before the switch, so that the old controller is emptied only once it is out of
    // view.
    VqViewControllerBase *previous = m_destinationView->viewController();
    m_destinationView->setViewController(controller);
    if (previous == m_detail && m_detail)
        m_detail->showDocument(nullptr);
    else if (previous)
        previous->setRepresentedObject({});
}

void DocumentListDestinationManager::showSelectedViewController()
{
    if (!m_arrayController) {
        warn("#lm arrayController?.activeRecords.count is nil");
        return;
    }
    const size_t active = m_arrayController->activeRecords().size();
    // Tested again because the guarded pointer turns null if the controller went away during the
    // call above.
    if (!m_arrayController) {
        warn("#lm arrayController?.selectedObjects.count is nil");
        return;
    }
    const size_t selected = m_arrayController->selectionIndexes().size();
    // With 40 records listed, one selected gives the detail, none or three the dashboard. With
    // nothing listed the placeholder wins, whatever the selection says.
    if (active == 0)
        showEmptyState();
    else if (selected == 1)
        showDetailView();
    else
        showDashboard();
}

void DocumentListDestinationManager::showEmptyState()
{
    if (!m_placeholder) {
        warn("#lm placeholderViewController is nil or arrangedObjects is nil");
        return;
    }
    std::optional<QString> filter;
    if (const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
        library && m_describeFilter) {
        QKLibraryActions::handleDocumentsCount(*library);
        if (library->count() > 0)
            filter = m_describeFilter();
    }
    // Also set when there is no filter to name, so an earlier description does not stay on show.
    m_placeholder->setFilterDescription(filter);
    setDestinationViewController(m_placeholder);
}

// A selected record that is not a DocumentSchema counts as no document; the area then keeps what
// it shows.
void DocumentListDestinationManager::showDetailView()
{
    std::shared_ptr<DocumentSchema> document;
    if (m_arrayController) {
        const auto selected = m_arrayController->selectedObjects();
        if (!selected.empty())
            document = std::dynamic_pointer_cast<DocumentSchema>(selected.front());
    }
    if (!m_detail || !document) {
        warn("#lm detailViewController is nil or no selected document");
        return;
    }
    setDestinationViewController(m_detail);
    m_detail->showDocument(document);
}

// Serves both no selection and several records. Nothing is passed on here, as the dashboard
// received the array controller in setupManager().
void DocumentListDestinationManager::showDashboard()
{
    if (!m_dashboard) {
        warn("#lm dashboardViewController is nil");
        return;
    }
    setDestinationViewController(m_dashboard);
}
