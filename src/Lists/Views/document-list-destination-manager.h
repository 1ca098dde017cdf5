#pragma once

#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "Web/Vue/Dashboard/qk-dashboard-vue.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QKFolvaraLibrary;
class VqViewController;
class VqViewControllerBase;

// What the area beside the document list shows: the detail of the one selected document, the
// placeholder while nothing is listed, else the dashboard. The manager owns the three
// controllers for one appearance of the list (setupManager() to tearDown()) and links the
// list's parts weakly. Every missing link is logged as a warning and leaves the area as it is.
// Main thread only.
class DocumentListDestinationManager
{
public:
    DocumentListDestinationManager(VqView *destinationView,
                                   const std::shared_ptr<QKFolvaraLibrary> &library,
                                   QKDocumentArrayController *arrayController);
    virtual ~DocumentListDestinationManager();
    DocumentListDestinationManager(const DocumentListDestinationManager &) = delete;
    DocumentListDestinationManager &operator=(const DocumentListDestinationManager &) = delete;

    VqView *destinationView() const { return m_destinationView; }
    QKPDFDetailViewController *detailViewController() const { return m_detail; }
    QKPlaceholderViewController *placeholderViewController() const { return m_placeholder; }
    QKDashboardVue *dashboardViewController() const { return m_dashboard; }

    virtual void setupManager();
    virtual void tearDown();
    virtual void setDestinationViewController(VqViewControllerBase *controller);
    virtual void showSelectedViewController();
    // Nothing listed: the placeholder, which names the list's filter (as `describeFilter`
    // gives it) while the library has documents that the filter leaves out.
    virtual void showEmptyState();
    void setFilterDescription(std::function<QString()> describeFilter)
    {
        m_describeFilter = std::move(describeFilter);
    }
    virtual void showDetailView();
    virtual void showDashboard();

private:
    QPointer<VqView> m_destinationView;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QPointer<QKDocumentArrayController> m_arrayController;
    // Parent of the three controllers, so the destination view never takes them over.
    QObject m_owner;
    QPointer<QKPDFDetailViewController> m_detail;
    QPointer<QKPlaceholderViewController> m_placeholder;
    QPointer<QKDashboardVue> m_dashboard;
    std::function<QString()> m_describeFilter;
};
