/*
 * Joins the document table, its array controller, the filter bar and the destination area, and
 * keeps them in step with the chosen node, the search and the sort order. setNode and refresh both
 * take their conditions from fetchPredicate and pass them to the array controller, which is also
 * the table's model. Requests from elsewhere arrive as notifications, observed from
 * setupViewVisible to cleanupViewVisible. Commands and keys are offered to the actions object
 * before the controller's own handlers. After performDeinit the pointers to these parts are null,
 * so methods test them before use.
 */
#include "Lists/Views/qk-document-list-view-controller.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Pasteboard/document-drag-source.h"
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-session.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/main-splitter.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/Views/vq-view.h"
#include "Libs/UI/modifier-keys.h"
#include "Lists/Views/document-list-destination-manager.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-list-table-view.h"
#include "Lists/Views/qk-document-row-delegate.h"
#include "Lists/Views/qk-filter-view-controller.h"
#include "Lists/Views/qk-filter-view.h"
#include "Lists/document-list-menu-rules.h"
#include "Lists/document-sort-fields.h"
#include "Lists/qk-document-array-controller.h"
#include "Lists/search-predicate.h"
#include "Platform/AppKit/beep.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/managed-object-context.h"
#include "TreeObjects/qk-state.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Predicate = platform::Predicate;

// The names under which the order is kept in the user defaults; a changed name would no longer
// find the stored choice.
const QString sortByFieldKey = QStringLiteral("sortByField");
const QString sortAscendingKey = QStringLiteral("sortAscending");

// Compared as people sort names; every other key as the store compares.
bool sortsLocalized(const QString &key)
{
    return QKDocumentSortFields::comparesLocalized(key);
}

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

const QStringList &listCommands()
{
    // handlesCommand accepts these even when the actions object declines them.
    static const QStringList commands {QStringLiteral("copy:"), QStringLiteral("doShowDashboard:"),
                                       QStringLiteral("doMoveUp:"), QStringLiteral("doMoveDown:")};
    return commands;
}

// What the list's actions read and change of the list, through the controller.
QKDocumentListActions::List actionList(QKDocumentListViewController *list)
{
    // The callbacks hold a guarded pointer, so one that is run after the controller has gone gives
    // an empty answer instead of reaching into it.
    QPointer<QKDocumentListViewController> self(list);
    QKDocumentListActions::List actions;
    actions.library = [self] { return self ? self->library() : nullptr; };
    actions.selected = [self] {
        QKDocumentListActions::Documents documents;
        if (!self || !self->arrayController())
            return documents;
        // One selected object that is not a document empties the whole answer: two documents and
        // one other record give no documents at all, so a command is not run on part of a mixed
        // selection.
        for (const auto &object : self->arrayController()->selectedObjects()) {
            auto document = std::dynamic_pointer_cast<DocumentSchema>(object);
            if (!document)
                return QKDocumentListActions::Documents();
            documents.push_back(std::move(document));
        }
        return documents;
    };
    actions.arranged = [self] {
        return self && self->arrayController() ? self->arrayController()->arrangedDocuments()
                                               : QKDocumentListActions::Documents();
    };
    actions.select = [self](const QKDocumentListActions::Documents &documents) {
        if (!self || !self->arrayController())
            return;
        // The documents come without row numbers, so the rows are read back once the selection is
        // set, and the first of them is scrolled into view.
        self->arrayController()->setSelectedObjects({documents.begin(), documents.end()});
        const QList<int> rows = self->arrayController()->selectionIndexes();
        if (!rows.isEmpty())
            self->scrollToRow(rows.first());
    };
    actions.table = [self]() -> QTableView * { return self ? self->tableView() : nullptr; };
    actions.node = [self] { return self ? self->node() : nullptr; };
    actions.sortField = [self] { return self ? self->sortByField() : QString(); };
    actions.sortAscending = [self] { return self && self->sortAscending(); };
    actions.setSortField = [self](const QString &field) {
        if (self)
            self->setSortByField(field);
    };
    actions.setSortAscending = [self](bool ascending) {
        if (self)
            self->setSortAscending(ascending);
    };
    // A new entry needs a library and its main context, so both have to be there.
    actions.canAdd = [self] { return self && self->library() && self->moc(); };
    return actions;
}

} // namespace

QKDocumentListViewController::QKDocumentListViewController(
    std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{
    m_filterViewController = new QKFilterViewController(nullptr, this);
    m_filterViewController->setReferenceController(this);
    m_arrayController = new QKDocumentArrayController(this);
    // The delegate and the content setting are in place before awakeFromNib is called.
    m_arrayController->setDelegate(this);
    m_arrayController->setAutomaticallyPreparesContent(true);
    m_arrayController->awakeFromNib();
    // Making the callbacks reads nothing from the controller. Each asks when it is called, so the
    // table, which does not exist yet, is found once loadView has made it.
    m_actions = new QKDocumentListActions(actionList(this), this);
    didFinishInit();
}

// The teardown is not here but in performDeinit, which prepareForDestruction runs.
QKDocumentListViewController::~QKDocumentListViewController() = default;

void QKDocumentListViewController::prepareForDestruction()
{
    // The controller's own parts are taken down before the base does its share.
    performDeinit();
    VqViewController::prepareForDestruction();
}

// Builds the widgets and the table's model. Dragging and the double click are added later, by
// setupTableView.
QWidget *QKDocumentListViewController::loadView()
{
    auto *root = new QWidget;
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    QSplitter *split = vqMakeLineSplitter(root);
    split->setObjectName(QStringLiteral("listSplit"));
    rootLayout->addWidget(split);

    auto *listPane = new QWidget(split);
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The filter bar sits above the table in the same pane, so both share the width the splitter
    // gives that side.
    if (m_filterViewController) {
        listLayout->addWidget(m_filterViewController->view());
        addChildController(m_filterViewController);
    }
    auto *table = new QKDocumentListTableView(listPane);
    m_tableView = table;
    table->setObjectName(QStringLiteral("documentTable"));
    listLayout->addWidget(table);
    // A right-click in the table thus reaches menuForView of the actions object, which notes the
    // row and supplies the menu.
    table->setMenuDelegate(m_actions);
    table->verticalHeader()->hide();
    // Together with the default section size set in setupTableModel this gives each row the height
    // the delegate asks for.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setupTableModel(table);
    // Key presses in the table pass through eventFilter, which tells them from events of the root
    // widget by comparing with m_tableView.
    table->installEventFilter(this);
    listPane->setMinimumWidth(240);

    auto *destination = new VqView(split);
    destination->setObjectName(QStringLiteral("listDestination"));
    m_destinationView = destination;
    split->addWidget(listPane);
    split->addWidget(destination);
    // When the window is resized, the extra width goes to the destination and the list keeps its
    // own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // At first the filter bar fits on one row; narrower, it wraps.
    const int filterRow
        = m_filterViewController ? m_filterViewController->filterView()->singleRowWidth() : 0;
    // A filter bar that needs 420 pixels starts the list at 420, and one that needs 300 leaves it
    // at 360. The splitter adapts both numbers to the width it really has.
    split->setSizes({std::max(360, filterRow), 640});
    root->installEventFilter(this); // the view-state machine follows the view's show and hide
    return root;
}

void QKDocumentListViewController::setupTableModel(QKDocumentListTableView *table)
{
    table->setModel(m_arrayController);
    // The array controller supplies the selection model too, so a click in the table and a call of
    // setSelectedObjects change the same selection. This has to follow setModel, which puts a new
    // selection model of the view's own in place.
    table->setSelectionModel(m_arrayController->selectionModel());
    table->setItemDelegate(new QKDocumentRowDelegate(this, table));
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(QKDocumentRowDelegate::rowHeight);
    // Editing begins with the platform's edit key. A double click is left free to open the
    // document's file.
    table->setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void QKDocumentListViewController::scrollToRow(int row)
{
    // The table's model has the array controller's rows, whatever its columns.
    if (m_tableView && m_tableView->model() && row >= 0)
        m_tableView->scrollTo(m_tableView->model()->index(row, 0));
}

// --- sort

void QKDocumentListViewController::setSortByField(const QString &field)
{
    // An unchanged field is neither stored nor sorted again.
    if (field == m_sortByField)
        return;
    m_sortByField = field;
    defaults().set(sortByFieldKey, field);
    // The cached descriptors have to go before applySortDescriptors runs, or it would hand the old
    // order to the array controller again.
    m_cachedSortDescriptors.reset();
    applySortDescriptors();
}

void QKDocumentListViewController::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    defaults().set(sortAscendingKey, ascending);
    // The direction is part of the cached descriptor as well, so it is dropped here for the same
    // reason.
    m_cachedSortDescriptors.reset();
    applySortDescriptors();
}

void QKDocumentListViewController::applySortDescriptors()
{
    if (m_arrayController)
        m_arrayController->setSortDescriptors(sortDescriptors());
}

// Builds the descriptor on demand and keeps it until the field or the direction changes. It is a
// single one, so the order among documents with equal values is not settled here. Fields that
// comparesLocalized names are compared as localized text.
QList<platform::SortDescriptor> QKDocumentListViewController::sortDescriptors()
{
    if (!m_cachedSortDescriptors) {
        m_cachedSortDescriptors = QList<platform::SortDescriptor> {platform::SortDescriptor(
            m_sortByField, m_sortAscending,
            sortsLocalized(m_sortByField) ? platform::SortDescriptor::Comparison::localized
                                          : platform::SortDescriptor::Comparison::standard)};
    }
    return *m_cachedSortDescriptors;
}

std::shared_ptr<platform::ManagedObjectContext> QKDocumentListViewController::moc() const
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // Null without a library, which callers have to expect.
    return lib ? lib->mainContext() : nullptr;
}

// --- the predicate

std::optional<Predicate> QKDocumentListViewController::fetchPredicate()
{
    // Collects up to four conditions, and a document has to meet each of them to be listed. This
    // is more than a getter: on the way it also records the filter's condition in the library's
    // state.
    QList<Predicate> parts;
    if (m_node && m_node->predicate)
        parts.append(*m_node->predicate);
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (lib && !lib->searchString().isEmpty()) {
        // The builder may give no condition for a text, and then the search does not narrow the
        // list.
        if (std::optional<Predicate> search
            = SearchPredicateBuilder(moc()).predicate(lib->searchString()))
            parts.append(*search);
    }
    std::optional<Predicate> filter;
    if (m_filterViewController)
        filter = m_filterViewController->predicate();
    if (filter)
        parts.append(*filter);
    // Written even when there is no filter, so that clearing the filter bar also clears the value
    // kept in the state.
    if (lib)
        lib->state().currentFilterPredicate = filter;
    // Added in each case, so the collection is never empty and first() below is valid. With no
    // node condition, search or filter the result is this condition alone; with a node condition
    // and a search it is an AND of three.
    parts.append(vqNotDeletedPredicate());
    if (parts.size() == 1)
        return parts.first();
    return Predicate::andPredicate(parts);
}

// --- node change and refresh

void QKDocumentListViewController::setNode(const QKTreeObjectPtr &node)
{
    // Stored before the checks, so it is kept even when the method returns early. A null node
    // stops here and leaves the listed documents as they are.
    m_node = node;
    if (!node)
        return;
    if (viewState() == VqViewState::invalidated) {
        vqLog().warning(QStringLiteral("representedObject.didSet called after invalidate"));
        return;
    }
    if (!m_arrayController) {
        vqLog().warning(QStringLiteral("representedObject.didSet: arrayController is nil"));
        return;
    }
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // The library's state learns of the node before the filter bar and the new fetch are set
    // going.
    if (lib)
        lib->state().currentTreeObject = node;
    // The filter bar gets the node first because fetchPredicate, further down, asks the bar for
    // its condition.
    if (m_filterViewController)
        m_filterViewController->setNode(node);
    if (restoresSortFromDefaults())
        m_arrayController->setSortDescriptors(sortDescriptors());
    // A click with Alt, Ctrl or Shift carries the search over to the new node.
    if (lib && !vqIsOptionKeyDown() && !vqIsCommandKeyDown() && !vqIsShiftKeyDown())
        lib->setSearchString(QString());
    // Cleared before the content changes, so the old node's selection is not carried into the new
    // list.
    m_arrayController->setSelectedObjects({});
    // A new predicate loads the node's documents; the same one is loaded again, once.
    const std::optional<Predicate> predicate = fetchPredicate();
    // Has to be compared before the new condition is set; afterwards the two would match for any
    // node.
    const bool samePredicate = m_arrayController->filterPredicate() == predicate;
    m_arrayController->safeSetFilterPredicate(predicate);
    if (samePredicate)
        m_arrayController->safeFetch();
    // Releases the hold that refresh takes during a search. If a modifier key carried the search
    // over, the hold stays until the search is emptied.
    if (!lib || lib->searchString().isEmpty())
        m_arrayController->holdListedDocuments(false);
    // An invalidated controller, or one without a context, is not asked to rearrange.
    if (!m_arrayController->isInvalidated() && m_arrayController->managedObjectContext())
        m_arrayController->rearrangeObjects();
}

void QKDocumentListViewController::refresh()
{
    // Unlike setNode this keeps the node and the search text and does not clear the selection; it
    // reads the conditions again for the same place.
    if (viewState() == VqViewState::invalidated || !m_arrayController)
        return;
    // The documents listed before a search stay loaded while it narrows them.
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const bool searching = lib && !lib->searchString().isEmpty();
    if (searching)
        m_arrayController->holdListedDocuments(true);
    m_arrayController->safeSetFilterPredicate(fetchPredicate());
    // The hold is taken before the condition narrows and given up after it has widened again, so
    // the documents stay loaded through both changes.
    if (!searching)
        m_arrayController->holdListedDocuments(false);
    if (!m_arrayController->isInvalidated() && m_arrayController->managedObjectContext())
        m_arrayController->rearrangeObjects();
}

// --- appearance

void QKDocumentListViewController::setupViewControllers()
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib) {
        vqLog().warning(QStringLiteral("Cannot setup view controllers without library"));
        return;
    }
    // Made each time the view becomes visible and dropped in cleanupViewVisible, so other methods
    // test m_manager before they use it.
    m_manager = std::make_unique<DocumentListDestinationManager>(m_destinationView, lib,
                                                                 m_arrayController);
    // What the empty list's filter is: the node and the search that narrow it.
    const QPointer<QKDocumentListViewController> weak(this);
    // Given to the manager before setupManager runs, so the description is at hand from the start.
    // It is a function because node and search change while the manager lives.
    m_manager->setFilterDescription([weak] {
        if (!weak)
            return QString();
        const std::shared_ptr<QKFolvaraLibrary> owner = weak->library();
        // A node titled Receipts and a search for rent give the title, a dash and rent in curly
        // quotes. Without a title the quoted search stands alone, and a search of nothing but
        // spaces adds nothing.
        QString description = weak->m_node ? weak->m_node->title() : QString();
        const QString search = owner ? owner->searchString().trimmed() : QString();
        if (!search.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(" \u2013 "))
                + QChar(0x201C) + search + QChar(0x201D);
        return description;
    });
    m_manager->setupManager();
}

void QKDocumentListViewController::addObservers()
{
    const QPointer<QKDocumentListViewController> weak(this);
    // Handlers run on this controller's thread whichever thread posts, since they touch widgets
    // and the array controller.
    const auto delivery = platform::NotificationDelivery::onThreadOf(this);
    // Requests scoped to another library are not ours.
    const auto ours = [weak](const platform::Notification &note) {
        // The test covers the guarded pointer as well, so a handler that has passed it may use
        // weak directly.
        return weak && NotificationName::isForLibrary(note.userInfo, weak->moc().get());
    };
    const auto refreshing = [weak, ours](const platform::Notification &note) {
        if (ours(note))
            weak->refresh();
    };
    // A changed view, a changed tree and a new search text all end in refresh, which reads the
    // conditions anew whatever the cause.
    m_n.addObserver(NotificationName::vqShouldUpdateView, delivery, refreshing);
    m_n.addObserver(NotificationName::vqShouldUpdateTree, delivery, refreshing);
    m_n.addObserver(NotificationName::vqDidChangeSearchString, delivery, refreshing);
    m_n.addObserver(NotificationName::vqShouldSelectDocumentByUID, delivery,
                    [weak, ours](const platform::Notification &note) {
                        if (ours(note))
                            weak->selectDocumentByUID(note);
                    });
    m_n.addObserver(NotificationName::vqDidImportItem, delivery,
                    [weak, ours](const platform::Notification &note) {
                        if (ours(note))
                            weak->selectImportedDocument(note);
                    });
    m_n.addObserver(NotificationName::vqDidUpdateDocumentsSelection, delivery,
                    [weak](const platform::Notification &) {
                        if (weak && weak->m_manager)
                            weak->m_manager->showSelectedViewController();
                    });
    // The rows repaint on the main thread whichever thread asks.
    m_n.addObserver(NotificationName::vqShouldUpdateTableCell, delivery,
                    [weak](const platform::Notification &note) {
                        if (weak)
                            weak->updateTableCells(note);
                    });
}

void QKDocumentListViewController::setupViewController()
{
    if (restoresSortFromDefaults()) {
        // With nothing stored the field is date. A stored name goes through normalized before it
        // is used as a sort key.
        setSortByField(QKDocumentSortFields::normalized(
            defaults().string(sortByFieldKey).value_or(QStringLiteral("date"))));
        setSortAscending(defaults().boolValue(sortAscendingKey));
        // Both setters return early when the stored value equals the member's, and then they apply
        // nothing. This call makes sure the array controller has an order in that case too.
        applySortDescriptors();
    }
    setupTableView();
}

void QKDocumentListViewController::setupTableView()
{
    auto *table = qobject_cast<QKDocumentListTableView *>(m_tableView.data());
    if (!table) {
        vqLog().warning(QStringLiteral("#setupTableView - tableView is nil"));
        return;
    }
    // The rows can be dragged out as copies, while the table itself accepts no drops.
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    table->setDefaultDropAction(Qt::CopyAction);
    // A mostly vertical drag then extends the selection, so the user has to move sideways to take
    // documents out of the list.
    table->setVerticalMotionCanBeginDrag(false);
    const QPointer<QKDocumentListViewController> weak(this);
    // The table passes the selected rows in ascending order. The documents are read at this
    // moment, so the row numbers and the arranged order belong together.
    table->setDragHandler([weak](const QList<int> &rows) {
        if (!weak || !weak->m_arrayController || !weak->m_tableView)
            return;
        QKTableView *view = weak->m_tableView;
        vqStartDocumentDrag(
            view, rows, weak->m_arrayController->arrangedDocuments(),
            weak->m_arrayController->selectionIndexes(),
            [view](int row) { return view->visualRect(view->model()->index(row, 0)); },
            weak->library());
    });
    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The row is kept in a member because openClickedDocument reads it from there; -1 makes
        // that method do nothing.
        m_clickedRow = index.isValid() ? index.row() : -1;
        openClickedDocument();
    });
}

void QKDocumentListViewController::setupViewVisible()
{
    // The destination manager is made first and the observers are added last, so a notification
    // finds the manager in place.
    setupViewControllers();
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    // The controller is added as a command target just in a library window; in any other window,
    // or without a loaded view, this step is skipped.
    if (qobject_cast<QKFolvaraWindow *>(window)) {
        platform::SupplementalTargets::of(window)->addObject(this);
        // The window is remembered so that cleanupViewVisible removes the controller from the same
        // one, even if the view sits elsewhere by then.
        m_supplementalWindow = window;
    }
    addObservers();
}

void QKDocumentListViewController::cleanupViewVisible()
{
    // The observers go first, so no notification reaches the manager while it is being torn down.
    m_n.removeObservers();
    if (m_supplementalWindow)
        platform::SupplementalTargets::of(m_supplementalWindow)->removeObject(this);
    m_supplementalWindow = nullptr;
    if (m_manager) {
        m_manager->tearDown();
        m_manager.reset();
    }
}

void QKDocumentListViewController::performDeinit()
{
    // A second call finds the state already invalidated and does nothing, so the parts are not
    // released twice.
    if (viewState() == VqViewState::invalidated)
        return;
    // Marks the controller before its parts go, so setNode and refresh turn back if something
    // calls them during the teardown.
    invalidate();
    vqLog().debug(QStringLiteral("#deinit QKDocumentListViewController"));
    m_n.removeObservers();
    if (m_tableView) {
        // The table lets go of its model before the array controller is invalidated, so it does
        // not try to follow that change.
        m_tableView->setModel(nullptr);
        m_tableView->setParent(nullptr);
        // Deferred, because an event of this very table may still be running when the teardown is
        // called.
        m_tableView->deleteLater();
    }
    if (m_arrayController) {
        m_arrayController->invalidate();
        m_arrayController->deleteLater();
    }
    // deleteLater leaves the object alive until the event loop runs again. With the pointer null,
    // the methods and the callbacks of the actions object treat it as gone from here on.
    m_arrayController = nullptr;
    if (m_filterViewController) {
        m_filterViewController->setNode(nullptr);
        m_filterViewController->removeFromParentController();
        m_filterViewController->deleteLater();
    }
    m_filterViewController = nullptr;
    m_tableView = nullptr;
    m_destinationView = nullptr;
}

// --- selection requests

void QKDocumentListViewController::selectImportedDocument(const platform::Notification &note)
{
    // Without a session of the expected type, or without a uid held as a string, the notification
    // is ignored.
    const auto session
        = note.userInfo.value(QStringLiteral("session")).value<std::shared_ptr<QKImportSession>>();
    const QVariant uid = note.userInfo.value(QStringLiteral("docUID"));
    if (!session || uid.typeId() != QMetaType::QString)
        return;
    // A session that has a source ID does not change what the user has selected.
    if (session->hasSourceID())
        return;
    if (m_arrayController) {
        // The first selected object stands for the whole selection. When a batch of three arrives,
        // the first document is selected, and the next two find its import date equal to the
        // session's and return.
        const auto selected = m_arrayController->selectedObjects();
        const auto first = selected.empty()
            ? nullptr
            : std::dynamic_pointer_cast<DocumentSchema>(selected.front());
        // A document of this batch is already selected: later ones leave it there.
        if (first && first->importGroupDate() == session->date())
            return;
    }
    const std::shared_ptr<platform::ManagedObjectContext> context = moc();
    // The uid is resolved in this library's main context, so what gets selected is the object that
    // belongs to this list's context.
    const auto document = vqGetRecord<DocumentSchema>(context.get(), uid.toString());
    if (!document || !m_arrayController)
        return;
    // The import's save reaches the list's content on the next turn; select what is stored now.
    if (m_arrayController->rowOfObject(*document) < 0)
        m_arrayController->safeFetch();
    // Unlike selectDocumentByUID this does not move to another node when the document is not
    // listed, and it does not scroll.
    m_arrayController->setSelectedObjects({document});
    if (m_manager)
        m_manager->showSelectedViewController();
}

void QKDocumentListViewController::selectDocumentByUID(const platform::Notification &note)
{
    const QVariant object = note.userInfo.value(NotificationName::objectKey);
    if (object.typeId() != QMetaType::QString)
        return;
    const QString uid = object.toString();
    const std::shared_ptr<platform::ManagedObjectContext> context = moc();
    const auto document = vqGetRecord<DocumentSchema>(context.get(), uid);
    // A uid with no record in this library ends here, before any change of node is asked for.
    if (!document)
        return;
    if (m_arrayController) {
        // The content follows the context's changes, so a listed document needs no new fetch:
        // in a large library that is a read of every listed record, and an import asks for
        // each document it adds.
        if (m_arrayController->rowOfObject(*document) < 0)
            m_arrayController->safeFetch();
        if (m_arrayController->rowOfObject(*document) >= 0) {
            // The document is listed, so a retry that was under way for it is over.
            m_uidRetried.clear();
            m_arrayController->setSelectedObjects({document});
            if (m_manager)
                m_manager->showSelectedViewController();
            const QList<int> rows = m_arrayController->selectionIndexes();
            if (!rows.isEmpty())
                scrollToRow(rows.first());
            return;
        }
    }
    // Once under the node of all documents; a search or filter kept with a modifier key can
    // still hide the document there, and asking again would never end.
    if (m_uidRetried == uid) {
        // Cleared on giving up, so a later request for the same document gets its own second try.
        m_uidRetried.clear();
        vqLog().warning(
            QStringLiteral("#listvc selectDocumentByUID: not listed under all, given up ") + uid);
        return;
    }
    // Marks the one retry. Say A is not listed: it is noted here, the node of all documents is
    // requested and the same request for A is posted again. The second pass either finds A and
    // selects it, or sees that A is already noted and stops.
    m_uidRetried = uid;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Both for this window's library only: another window keeps its node and selection.
    const void *scope = context.get();
    center.post(NotificationName::vqShouldSelectTreeNode, nullptr,
                NotificationName::scopedToLibrary(
                    scope, {{NotificationName::objectKey, QStringLiteral("all")}}));
    const QPointer<QKDocumentListViewController> weak(this);
    // The repeated request waits for the next turn of the event loop, so that the node change
    // posted above can take effect before the list is searched again.
    QTimer::singleShot(0, this, [weak, uid, scope] {
        if (weak)
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShouldSelectDocumentByUID, nullptr,
                NotificationName::scopedToLibrary(scope, {{NotificationName::objectKey, uid}}));
    });
}

// --- commands

void QKDocumentListViewController::copyDocuments()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared before anything is checked, so copying with no selection leaves the clipboard empty
    // instead of keeping its old content.
    clipboard->clear();
    if (!m_arrayController)
        return;
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    for (const platform::ManagedObjectPtr &object : m_arrayController->selectedObjects()) {
        auto document = std::dynamic_pointer_cast<DocumentSchema>(object);
        // The same rule as for the actions' selection: one object that is not a document stops the
        // whole copy.
        if (!document)
            return;
        documents.push_back(std::move(document));
    }
    // The library goes along with the documents, and nothing is written for an empty selection.
    if (!documents.empty())
        PasteboardHelper::shared().writeDocuments(documents, clipboard, library());
}

void QKDocumentListViewController::openClickedDocument()
{
    if (!m_arrayController || !m_tableView)
        return;
    const auto documents = m_arrayController->arrangedDocuments();
    const int row = m_clickedRow;
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // The row is checked against the list as it is now. Rows count from 0, so with 5 documents row
    // 4 is the last one that passes.
    if (row < 0 || size_t(row) >= documents.size() || !lib)
        return;
    // What is opened is a copy in the temporary folder, not the library's own file. If no copy
    // could be made, nothing is opened.
    if (const std::optional<QUrl> url = vqAssetCopyToTmpFolder(*lib, *documents[size_t(row)]))
        QDesktopServices::openUrl(*url);
}

void QKDocumentListViewController::doShowDashboard()
{
    // Emptying the selection is the whole command; no view is switched from here.
    if (m_arrayController)
        m_arrayController->setSelectionIndexes({});
}

void QKDocumentListViewController::doMoveUp()
{
    if (m_tableView)
        m_tableView->selectPreviousRow();
}

void QKDocumentListViewController::doMoveDown()
{
    if (m_tableView)
        m_tableView->selectNextRow();
}

bool QKDocumentListViewController::doCommandBySelector(const QString &command)
{
    // Two cursor commands of a text field are turned into moves of the list's selection. False
    // tells the caller that any other command was not used.
    if (command == u"moveUp:") {
        doMoveUp();
        return true;
    }
    if (command == u"moveDown:") {
        doMoveDown();
        return true;
    }
    return false;
}

bool QKDocumentListViewController::handlesCommand(const QString &command) const
{
    // The controller speaks for the actions object too, so whoever sends a command needs to know
    // just one target for the list.
    return listCommands().contains(command) || (m_actions && m_actions->handlesCommand(command));
}

bool QKDocumentListViewController::validateCommand(const QString &command, QAction *item) const
{
    // The list's menu rules decide its own commands too (copy: needs a selection).
    if (m_actions && QKDocumentListMenuRules::commands().contains(command))
        return m_actions->validateCommand(command, item);
    // Reached for a command the menu rules do not list, or without an actions object; such a
    // command counts as enabled.
    return true;
}

void QKDocumentListViewController::performCommand(const QString &command, QObject *sender)
{
    // For copy: and the two moves the actions object answers false, as they are among its
    // controllerCommands, and the branches below take them.
    if (m_actions && m_actions->handlesCommand(command)) {
        m_actions->performCommand(command, sender);
        return;
    }
    if (command == u"copy:")
        copyDocuments();
    else if (command == u"doShowDashboard:")
        doShowDashboard();
    else if (command == u"doMoveUp:")
        doMoveUp();
    else if (command == u"doMoveDown:")
        doMoveDown();
}

bool QKDocumentListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride ahead of the key press. Accepting it keeps the window's shortcuts
    // from taking the key, which then arrives as an ordinary press, so the work is done on the
    // press and the first event just claims the key.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_tableView && key->matches(QKeySequence::Copy)) {
            // Copying on both events would write the clipboard twice for one press.
            if (event->type() == QEvent::KeyPress)
                copyDocuments();
            event->accept();
            return true;
        }
        // isListKey looks at the key alone, so it is claimed even when no command for it turns out
        // to be enabled.
        if (watched == m_tableView && m_actions && QKDocumentListActions::isListKey(*key)) {
            // Taken before the window's shortcuts; a key no command is enabled for is refused.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // performKey picks the command. The press counts as used in either case, so the table
            // does not go on to interpret it.
            if (!m_actions->performKey(*key))
                platform::beep();
            return true;
        }
        // A text field of the list being edited: up and down move the selection.
        if (watched != m_tableView && event->type() == QEvent::KeyPress
            && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                // The table takes the focus before the move, so further arrow keys go straight to
                // it and no longer pass through the field.
                if (m_tableView)
                    m_tableView->setFocus();
                return doCommandBySelector(key->key() == Qt::Key_Up ? QStringLiteral("moveUp:")
                                                                    : QStringLiteral("moveDown:"));
            }
        }
    }
    // The base follows its own view only (and would make it when asked during loadView()).
    if (isViewLoaded() && watched == view())
        return VqViewController::eventFilter(watched, event);
    // False lets the event go on to the object it was meant for.
    return false;
}

void QKDocumentListViewController::updateTableCells(const platform::Notification &note)
{
    if (!m_arrayController || !m_tableView)
        return;
    // A list of uids names the rows; anything else means every row.
    const QVariant object = note.userInfo.value(NotificationName::objectKey);
    // No value stands for every row. An empty list of uids is still a list and is passed on as
    // one, not taken as a request for all rows.
    std::optional<QStringList> uids;
    if (object.typeId() == QMetaType::QStringList || object.typeId() == QMetaType::QVariantList)
        uids = object.toStringList();
    m_arrayController->repaintRows(uids);
}
