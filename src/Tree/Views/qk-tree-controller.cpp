/*
 * Serves a tree of shared nodes as a one-column Qt item model and ties it to an outline view's
 * selection, expansion, renaming and drops. New content enters through setContent, which resets
 * the model, rebuilds the node-to-parent map, then puts back selection, expansion and scroll
 * position. Indexes carry raw node pointers, so they hold only as long as the content that
 * produced them. A selection made in the view passes through setSelectedNode, which announces it,
 * and is then stored in the user defaults.
 */
#include "Tree/Views/qk-tree-controller.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/managed-object-context.h"
#include "Tree/Views/qk-outline-view.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

const QString QKTreeController::selectionKey = QStringLiteral("QKOutlineSelection");
const QString QKTreeController::collapsedKeyPrefix = QStringLiteral("QKOutlineCollapsed-");
const QString QKTreeController::firstLaunchKey = QStringLiteral("QKOutlineFirstLaunchCompleted");

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// A null node stands for the invisible root, whose children are the top-level nodes.
const QKTreeContent &childrenOf(const QKTreeObject *node, const QKTreeContent &roots)
{
    return node ? node->children : roots;
}

} // namespace

QKTreeController::QKTreeController(QObject *parent) : QAbstractItemModel(parent)
{
    // The stored selection waits here until setContent finds its node; with nothing stored, the
    // node "all" is awaited.
    m_nextUIDToBeSelected = defaults().string(selectionKey).value_or(QStringLiteral("all"));
    m_observers.addObserver(
        NotificationName::vqShouldUpdateTreeCell, platform::NotificationDelivery::onThreadOf(this),
        [this](const platform::Notification &note) {
            // A payload that is not a string names no node, so updateCells then only repaints.
            const QVariant object = note.userInfo.value(NotificationName::objectKey);
            updateCells(object.typeId() == QMetaType::QString
                            ? std::optional<QString>(object.toString())
                            : std::nullopt);
        });
}

QKTreeController::~QKTreeController()
{
    vqLog().debug(QStringLiteral("#deinit QKTreeController"));
}

QKTreeObject *QKTreeController::nodeForIndex(const QModelIndex &index)
{
    // The model check comes before the cast, since the internal pointer of another model's index,
    // such as a proxy's, is no tree node.
    if (!index.isValid() || !qobject_cast<const QKTreeController *>(index.model()))
        return nullptr;
    return static_cast<QKTreeObject *>(index.internalPointer());
}

std::shared_ptr<QKFolvaraLibrary> QKTreeController::library() const
{
    // Falls back to the current library when none was set or the one set is gone; callers still
    // check for null.
    if (auto library = m_library.lock())
        return library;
    return QKFolvaraLibrary::currentLibrary();
}

QKOutlineView *QKTreeController::treeView() const
{
    return m_treeView;
}

void QKTreeController::setTreeView(QKOutlineView *view)
{
    if (!view) {
        vqLog().warning(QStringLiteral("addObservers: treeView outlet not connected yet"));
        return;
    }
    m_treeView = view;
    // The model goes in before the connections, because setModel gives the view a new selection
    // model and a connection to the earlier one would miss the changes.
    view->setModel(this);
    view->setTreeController(this);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // While setContent swaps the nodes, selection changes are its own doing; it calls
        // setSelectedNode itself once the tree is complete.
        if (!m_settingContent)
            outlineViewSelectionDidChange();
    });
    connect(view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { storeExpansion(index, false); });
    connect(view, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { storeExpansion(index, true); });
}

// Maps each node to its parent by walking the whole tree. Top-level nodes are entered with a null
// parent, which tells them apart from nodes not in the tree at all.
void QKTreeController::rebuildParents()
{
    m_parents.clear();
    const std::function<void(const QKTreeContent &, QKTreeObject *)> walk
        = [&](const QKTreeContent &nodes, QKTreeObject *parent) {
              for (const QKTreeObjectPtr &node : nodes) {
                  m_parents.insert(node.get(), parent);
                  walk(node->children, node.get());
              }
          };
    walk(m_content, nullptr);
}

void QKTreeController::setContent(const QKTreeContent &content)
{
    if (m_treeView)
        m_treeView->saveScrollPosition();
    // Taken before the swap, as the uid is what links the old selected node to its counterpart in
    // the new content.
    const std::optional<QString> remembered
        = m_selectedNode ? std::optional<QString>(m_selectedNode->uid()) : std::nullopt;
    m_settingContent = true;
    beginResetModel();
    m_content = content;
    rebuildParents();
    endResetModel();
    // A pending uid wins over the present selection. If it is not in this content it stays pending
    // for the next one, and the selected node is left as it was.
    const std::optional<QString> uid = m_nextUIDToBeSelected ? m_nextUIDToBeSelected : remembered;
    QKTreeObjectPtr found;
    if (uid) {
        const QModelIndex index = indexForUID(uid);
        if (index.isValid()) {
            vqLog().debug(QStringLiteral("#tree nextUIDToBeSelected ") + *uid);
            m_nextUIDToBeSelected.reset();
            if (m_treeView)
                m_treeView->selectionModel()->setCurrentIndex(index,
                                                              QItemSelectionModel::ClearAndSelect);
            if (m_nextActivateEditing) {
                // Deferred to the event loop so that the editor opens only after this method has
                // restored expansion and scroll position.
                QTimer::singleShot(0, this, [self = QPointer(this), uid = *uid] {
                    if (self)
                        self->startEditing(uid);
                });
            }
            found = nodeForIndex(index)->shared_from_this();
        }
    }
    // Lowered before setSelectedNode, whose observers may change the selection in the view and
    // need that change handled.
    m_settingContent = false;
    if (found)
        setSelectedNode(found);
    restoreTreeExpansionState();
    if (m_treeView)
        m_treeView->restoreScrollPosition();
}

void QKTreeController::setSelectedNode(const QKTreeObjectPtr &node)
{
    const QKTreeObjectPtr old = m_selectedNode;
    const QKTreeObjectPtr now = node && node->uid() != u"top" ? node : nullptr;
    // Stored even when the nodes compare equal: after a rebuild the equal node is a new object,
    // and the member must hold the one the indexes point to. Only the announcement is skipped.
    m_selectedNode = now;
    const bool same = (!now && !old) || (now && old && now->isEqual(*old));
    if (same) {
        vqLog().debug(QStringLiteral("#tree selectedNode ignored"));
        return;
    }
    vqLog().debug(QStringLiteral("#tree selectedNode ")
                  + (now ? now->description() : QStringLiteral("nil")));
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqDidUpdateTreeNodeSelection, now.get());
    Q_EMIT selectedNodeChanged(now.get());
}

void QKTreeController::outlineViewSelectionDidChange()
{
    vqLog().debug(QStringLiteral("#tree outlineViewSelectionDidChange"));
    if (!m_treeView || m_treeView->isHidden())
        return;
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    QKTreeObject *node = rows.isEmpty() ? nullptr : nodeForIndex(rows.last());
    setSelectedNode(node ? node->shared_from_this() : nullptr);
    saveSelectedNodeUID();
}

void QKTreeController::saveSelectedNodeUID()
{
    m_currentSelectionUID
        = m_selectedNode ? std::optional<QString>(m_selectedNode->uid()) : std::nullopt;
    // With the key removed, the next controller starts from "all" again.
    if (m_currentSelectionUID && !m_currentSelectionUID->isEmpty())
        defaults().set(selectionKey, *m_currentSelectionUID);
    else
        defaults().removeObject(selectionKey);
}

QModelIndex QKTreeController::indexOfNode(const QKTreeObject *node) const
{
    // The map lookup uses the pointer only as a key, so a node of earlier content is turned away
    // without being dereferenced.
    if (!node || !m_parents.contains(node))
        return {};
    const QKTreeObject *parent = m_parents.value(node);
    const QKTreeContent &siblings = childrenOf(parent, m_content);
    // The row is the position among the siblings, found by a linear scan: the third child gets row
    // 2.
    for (std::size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, const_cast<QKTreeObject *>(node));
    }
    return {};
}

QModelIndex QKTreeController::indexForUID(const std::optional<QString> &uid) const
{
    if (!uid)
        return {};
    // A temporary root over the shared top-level nodes lets one search cover the whole tree; the
    // nodes outlive it because m_content holds them too.
    QKTreeObject top(QString {});
    top.children = m_content;
    const QKTreeObjectPtr found = top.childNodeByUID(*uid);
    return indexOfNode(found.get());
}

// Selects at once or not at all: unlike the pending uid of setContent, a uid that is not found is
// not kept for later.
void QKTreeController::selectNodeByUID(const std::optional<QString> &uid)
{
    if (!uid)
        return;
    vqLog().debug(QStringLiteral("#tree selectNodeByUID ") + *uid);
    const QModelIndex index = indexForUID(uid);
    if (index.isValid() && m_treeView)
        m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void QKTreeController::becomeFirstResponderAtRow(const QModelIndex &index)
{
    vqLog().debug(QStringLiteral("#tree becomeFirstResponderAtRow %1").arg(index.row()));
    if (!m_treeView || !index.isValid())
        return;
    // Moving the current index first runs the selection handler, so the node is selected and
    // stored before its editor opens.
    m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_treeView->edit(index);
}

void QKTreeController::startEditing(const QString &uid)
{
    // Cleared before the checks, so a failed attempt is not repeated with the next content.
    m_nextActivateEditing = false;
    vqLog().debug(QStringLiteral("#tree nextActivateEditing ") + uid);
    const QModelIndex index = m_treeView ? m_treeView->currentIndex() : QModelIndex();
    const QKTreeObject *node = nodeForIndex(index);
    if (!node || !node->editableTitle) {
        vqLog().warning(QStringLiteral("#tree Treeview not found %1").arg(index.row()));
        return;
    }
    m_treeView->edit(index);
}

// Keeps one flag per node uid; collapsing "tags" sets "QKOutlineCollapsed-tags" to true.
void QKTreeController::storeExpansion(const QModelIndex &index, bool collapsed)
{
    const QKTreeObject *node = nodeForIndex(index);
    if (!node || node->uid().isEmpty())
        return;
    defaults().set(collapsedKeyPrefix + node->uid(), collapsed);
}

void QKTreeController::restoreTreeExpansionState()
{
    // Runs once per set of defaults: the four groups are marked as not collapsed and thus open
    // below.
    if (!defaults().boolValue(firstLaunchKey)) {
        vqLog().debug(QStringLiteral("#tree First launch - setting default expansion states"));
        for (const char *uid : {"journal", "contacts", "categories", "tags"})
            defaults().set(collapsedKeyPrefix + QLatin1String(uid), false);
        defaults().set(firstLaunchKey, true);
    }
    QSet<QString> uids;
    const QVariantMap all = defaults().dictionaryRepresentation();
    // Collects the uids whose flag is false, so "QKOutlineCollapsed-tags" = false yields "tags".
    // Nodes without a flag are not expanded.
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key().startsWith(collapsedKeyPrefix)
            && !platform::UserDefaults::boolFromValue(it.value()))
            uids.insert(it.key().mid(collapsedKeyPrefix.size()));
    }
    expandItemsForUIDs(uids);
}

void QKTreeController::expandItemsForUIDs(const QSet<QString> &uids)
{
    if (!m_treeView)
        return;
    // The set has no order, so the parents are opened in a pass of their own before the nodes
    // themselves.
    for (const QString &uid : uids) {
        const QModelIndex index = indexForUID(uid);
        if (index.isValid() && index.parent().isValid())
            m_treeView->expand(index.parent());
    }
    for (const QString &uid : uids) {
        const QModelIndex index = indexForUID(uid);
        if (!index.isValid())
            continue;
        m_treeView->expand(index);
        vqLog().debug(QStringLiteral("#tree Expanded item with UID: ") + uid);
    }
}

void QKTreeController::doUpdatePlaceholder()
{
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqDidChangeDocumentCount);
}

void QKTreeController::updateCells(const std::optional<QString> &uid)
{
    if (uid) {
        const QModelIndex index = indexForUID(uid);
        const std::shared_ptr<QKFolvaraLibrary> library = this->library();
        const auto moc = library ? library->mainContext() : nullptr;
        if (QKTreeObject *node = nodeForIndex(index); node && moc) {
            if (const auto record = vqGetRecord<BaseSchema>(moc.get(), *uid)) {
                const QString title = record->value(u"title").toString();
                // A null title means the record has none, and the node then keeps its present
                // title.
                if (!title.isNull())
                    node->setTitle(title);
            }
        }
    }
    if (m_treeView)
        m_treeView->viewport()->update();
}

QKDropOperation QKTreeController::validateDrop(const QModelIndex &index, const QMimeData &data,
                                               bool optionHeld) const
{
    const QKTreeObject *node = nodeForIndex(index);
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    // Asks for the same node and main context as acceptDrop, so a drop that could not be carried
    // out is not offered.
    if (!node || !library || !library->mainContext())
        return QKDropOperation::none;
    return node->acceptsDrop(data, optionHeld);
}

bool QKTreeController::acceptDrop(const QModelIndex &index, const QMimeData &data, bool optionHeld)
{
    if (m_treeView)
        m_treeView->saveScrollPosition();
    QKTreeObject *node = nodeForIndex(index);
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    const auto moc = library ? library->mainContext() : nullptr;
    const bool result = node && moc && node->performDrop(data, *moc, library->uid(), optionHeld);
    // Restored on the next event loop turn, after the view has finished handling the drop, and
    // also when the drop failed.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->m_treeView)
            self->m_treeView->restoreScrollPosition();
    });
    return result;
}

QModelIndex QKTreeController::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const QKTreeContent &nodes = childrenOf(nodeForIndex(parent), m_content);
    // Rows run from 0 to size - 1: with three nodes, row 3 gives an invalid index. The cast is
    // sound because negative rows were turned away above.
    if (std::size_t(row) >= nodes.size())
        return {};
    return createIndex(row, 0, nodes[std::size_t(row)].get());
}

QModelIndex QKTreeController::parent(const QModelIndex &child) const
{
    // A top-level node maps to null, and so does an invalid child; both give the invalid index
    // that Qt takes as the root.
    return indexOfNode(m_parents.value(nodeForIndex(child)));
}

int QKTreeController::rowCount(const QModelIndex &parent) const
{
    // Children hang on column 0 only. The root index has column -1 and passes.
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(nodeForIndex(parent), m_content).size());
}

int QKTreeController::columnCount(const QModelIndex &) const
{
    return 1;
}

bool QKTreeController::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant QKTreeController::data(const QModelIndex &index, int role) const
{
    const QKTreeObject *node = nodeForIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return node->title();
    case Qt::SizeHintRole:
        // Only the height matters; the width is left at 0.
        return QSize(0, int(node->cellHeight()));
    default:
        return {};
    }
}

bool QKTreeController::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QKTreeObject *node = nodeForIndex(index);
    const QString title = value.toString().trimmed();
    // Refusing a blank title leaves the old one in place.
    if (role != Qt::EditRole || !node || !node->editableTitle || title.isEmpty())
        return false;
    if (title == node->title())
        return true;
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    if (const auto moc = library ? library->mainContext() : nullptr) {
        if (const auto record = vqGetRecord<BaseSchema>(moc.get(), node->uid())) {
            // The change is made on the context's own queue, and waiting for it ensures that the
            // save below includes it.
            moc->performAndWait([&] { record->setValue(u"title", title); });
            vqSaveAndHandleError(*moc);
        }
    }
    // Reached without a library or record as well, so the node is renamed even when nothing was
    // stored.
    node->setTitle(title);
    // Emitted before the notification, since an update that replaces the content would leave this
    // index pointing to a dropped node.
    Q_EMIT dataChanged(index, index);
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldUpdateTree);
    return true;
}

Qt::ItemFlags QKTreeController::flags(const QModelIndex &index) const
{
    const QKTreeObject *node = nodeForIndex(index);
    if (!node)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // Group headers stay enabled and take drops but cannot be selected, so they do not become the
    // selected node by a click.
    if (!node->sourceGroup)
        flags |= Qt::ItemIsSelectable;
    if (node->editableTitle)
        flags |= Qt::ItemIsEditable;
    return flags;
}
