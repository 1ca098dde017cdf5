#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "TreeObjects/qk-tree-object.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

class QKFolvaraLibrary;
class QKOutlineView;
class QMimeData;

// The source list's model under its outline view: holds the root nodes, remembers the
// selected node and the expanded sections across rebuilds and launches (user defaults
// "QKOutlineSelection", "QKOutlineCollapsed-<uid>", "QKOutlineFirstLaunchCompleted"),
// selects nodes by uid on request, starts title editing of a new node and hands document
// drops to the node under the pointer. After a new tree, selection, expansion and scroll
// position come back by uid. Main thread.
class QKTreeController : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit QKTreeController(QObject *parent = nullptr);
    ~QKTreeController() override;

    // The node of an index of this model; null for the invisible root.
    static QKTreeObject *nodeForIndex(const QModelIndex &index);

    // The library whose main context drops and renames change.
    void setLibrary(const std::weak_ptr<QKFolvaraLibrary> &library) { m_library = library; }
    std::shared_ptr<QKFolvaraLibrary> library() const;

    // Connects the view (delegate, selection, expansion); before the first content.
    void setTreeView(QKOutlineView *view);
    QKOutlineView *treeView() const;

    const QKTreeContent &content() const { return m_content; }
    void setContent(const QKTreeContent &content);

    QKTreeObjectPtr selectedNode() const { return m_selectedNode; }
    const std::optional<QString> &currentSelectionUID() const { return m_currentSelectionUID; }
    void setNextUIDToBeSelected(const std::optional<QString> &uid) { m_nextUIDToBeSelected = uid; }
    const std::optional<QString> &nextUIDToBeSelected() const { return m_nextUIDToBeSelected; }
    void setNextActivateEditing(bool activate) { m_nextActivateEditing = activate; }

    QModelIndex indexForUID(const std::optional<QString> &uid) const;
    void selectNodeByUID(const std::optional<QString> &uid);
    void becomeFirstResponderAtRow(const QModelIndex &index);
    void saveSelectedNodeUID();
    void restoreTreeExpansionState();
    void expandItemsForUIDs(const QSet<QString> &uids);
    void doUpdatePlaceholder();

    // Drops, from the view's drag events with the Alt key read there.
    QKDropOperation validateDrop(const QModelIndex &index, const QMimeData &data,
                                 bool optionHeld) const;
    bool acceptDrop(const QModelIndex &index, const QMimeData &data, bool optionHeld);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

    static const QString selectionKey;
    static const QString collapsedKeyPrefix;
    static const QString firstLaunchKey;

Q_SIGNALS:
    // Every real change of the selected node (also posted as "vq_didUpdateTreeNodeSelection").
    void selectedNodeChanged(QKTreeObject *node);

private:
    void setSelectedNode(const QKTreeObjectPtr &node);
    void outlineViewSelectionDidChange();
    void storeExpansion(const QModelIndex &index, bool collapsed);
    void startEditing(const QString &uid);
    void updateCells(const std::optional<QString> &uid);
    QModelIndex indexOfNode(const QKTreeObject *node) const;
    void rebuildParents();

    QKTreeContent m_content;
    QHash<const QKTreeObject *, QKTreeObject *> m_parents; // node → parent, roots → null
    QPointer<QKOutlineView> m_treeView;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QKTreeObjectPtr m_selectedNode;
    std::optional<QString> m_nextUIDToBeSelected;
    bool m_nextActivateEditing = false;
    std::optional<QString> m_currentSelectionUID;
    bool m_settingContent = false;
    VqNotificationObserver m_observers {QStringLiteral("treeController")};
};
