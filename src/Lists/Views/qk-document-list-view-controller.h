#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Libs/UI/Views/vq-view.h"
#include "Lists/Views/qk-filter-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"
#include "TreeObjects/qk-tree-object.h"

#include <QPointer>
#include <memory>
#include <optional>

class DocumentListDestinationManager;
class QKDocumentListTableView;
class QKDocumentListActions;
namespace platform {
class ManagedObjectContext;
struct Notification;
} // namespace platform

// The middle pane of a library window: the documents of the selected source-list node,
// narrowed by the library's search text and the filter bar, never deleted ones, sorted by one
// field, with the selection's detail, the placeholder or the dashboard beside it.
//
// The destination manager sets the node (setNode()); a plain change of node ends a search,
// one made with Alt, Ctrl or Shift held keeps it. While visible the list is a supplemental
// target of its window and follows the notifications of searches, tree and view updates,
// imports ("vq_didImportItem" selects the first document of a batch) and requests to select
// a document by uid (switching to the node of all documents once when the document is not
// listed). performDeinit() tears everything down once. Main thread only.
class QKDocumentListViewController : public VqViewController, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit QKDocumentListViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                          QObject *parent = nullptr);
    ~QKDocumentListViewController() override;

    QKFilterViewController *filterViewController() const { return m_filterViewController; }
    QKDocumentArrayController *arrayController() const { return m_arrayController; }
    QKTableView *tableView() const { return m_tableView; }
    VqView *destinationView() const { return m_destinationView; }
    DocumentListDestinationManager *manager() const { return m_manager.get(); }

    virtual bool restoresSortFromDefaults() const { return true; }
    // The sort that the sort menu shows and sets.
    virtual QString sortByField() const { return m_sortByField; }
    virtual void setSortByField(const QString &field);
    virtual bool sortAscending() const { return m_sortAscending; }
    virtual void setSortAscending(bool ascending);

    // Node, search, filter bar, "not deleted", joined with AND in this order.
    virtual std::optional<platform::Predicate> fetchPredicate();
    virtual QList<platform::SortDescriptor> sortDescriptors();
    virtual std::shared_ptr<platform::ManagedObjectContext> moc() const;

    QKTreeObjectPtr node() const { return m_node; }
    // Runs the node change also for the same node.
    virtual void setNode(const QKTreeObjectPtr &node);

    virtual void setupViewControllers();
    virtual void addObservers();
    virtual void selectImportedDocument(const platform::Notification &note);
    virtual void selectDocumentByUID(const platform::Notification &note);
    virtual void copyDocuments();
    virtual void openClickedDocument();
    void doShowDashboard();
    void doMoveUp();
    void doMoveDown();
    // Up and down in a text field of the list move the selection instead of the caret.
    bool doCommandBySelector(const QString &command);

    // The row of the last double click; -1 below the rows.
    void setClickedRow(int row) { m_clickedRow = row; }

    // Runs once; afterwards viewState() is invalidated.
    virtual void performDeinit();

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;
    // The list's actions (state, files, merge, print, share, sort, trash) and the table's
    // context menu.
    QKDocumentListActions *listActions() const { return m_actions; }
    // Shows the row (of the array controller's rows) in the table.
    void scrollToRow(int row);

protected:
    QWidget *loadView() override;
    void setupViewController() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void prepareForDestruction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void setupTableView();
    // What the table shows: the model, its selection, the cells and the header.
    virtual void setupTableModel(QKDocumentListTableView *table);

private:
    void refresh();
    void updateTableCells(const platform::Notification &note);
    void applySortDescriptors();

    QPointer<QKFilterViewController> m_filterViewController;
    QPointer<QKDocumentArrayController> m_arrayController;
    QPointer<QKTableView> m_tableView;
    QPointer<VqView> m_destinationView;
    VqNotificationObserver m_n {QStringLiteral("list")};
    std::optional<QList<platform::SortDescriptor>> m_cachedSortDescriptors;
    std::unique_ptr<DocumentListDestinationManager> m_manager;
    QString m_sortByField = QStringLiteral("date");
    bool m_sortAscending = true;
    QKTreeObjectPtr m_node;
    int m_clickedRow = -1;
    QString m_uidRetried; // the uid whose selection already switched to all documents once
    QPointer<QWidget> m_supplementalWindow;
    QKDocumentListActions *m_actions = nullptr; // a child of the controller
};
