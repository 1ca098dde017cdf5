#pragma once

#include "Database/CoreData/safe-array-controller.h"
#include "Libs/Extensions/debouncer.h"
#include "Libs/Extensions/notification-observer.h"
#include "Web/Vue/Base/Views/vue-base-view-controller.h"
#include "Web/Vue/Dashboard/dashboard-document-list.h"

#include <QPointer>
#include <QStringList>
#include <optional>

// What the dashboard page is told about the list: the uids of the documents the list stands
// for (the selected ones, or all when nothing is selected), those of the period before a
// journal period node (not deleted, passing the filter bar, whatever the search says) and the
// node's dashboard title while the list is not partly selected.
struct DashboardSelection
{
    QStringList items;
    QStringList itemsPrevious;
    std::optional<QString> title;

    bool operator==(const DashboardSelection &) const = default;
};

// The page "#/dashboard" over the document list. Every selection change of the list and every
// appearance asks for one "dashboardSelectionChanged", debounced by 0.1 s so that a burst
// gives one; hiding drops a pending one, and after performCleanup() nothing is sent. Only uids
// cross the bridge; the page sums the amounts itself. Main thread only.
class QKDashboardVueWeb : public VueBaseViewController
{
    Q_OBJECT
public:
    explicit QKDashboardVueWeb(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                               QObject *parent = nullptr);
    ~QKDashboardVueWeb() override;

    // Held weakly; the list sets it after making the dashboard and clears it at teardown. The
    // documents are read through DashboardDocumentList, which the list's controller implements.
    VqSafeArrayController *arrayController() const { return m_arrayController.data(); }
    void setArrayController(VqSafeArrayController *controller);
    // The list's documents; none without an array controller or with one that lists none.
    const DashboardDocumentList *documentList() const;
    VqDebouncer &debounceSelections() { return m_debounceSelections; }

    std::optional<QUrl> startURL() const override;
    void performCleanup() override;

    // What emitSelectedObjects() sends now.
    DashboardSelection currentSelection() const;
    void emitSelectedObjects();

protected:
    void setupWebView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void scheduleEmit();

private:
    QPointer<VqSafeArrayController> m_arrayController;
    VqDebouncer m_debounceSelections {0.1};
    VqNotificationObserver m_n {QStringLiteral("dashboard")};
};
