#pragma once

#include "Platform/Store/predicate.h"
#include "Platform/Store/sort-descriptor.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class DocumentSchema;

namespace platform {
class ManagedObjectContext;
}

class QKTreeObject;
using QKTreeObjectPtr = std::shared_ptr<QKTreeObject>;
using QKTreeContent = std::vector<QKTreeObjectPtr>;

// What a node answers to documents dragged over it. The platform's drag has no delete
// operation; the view shows `remove` as a move.
enum class QKDropOperation { none, link, remove };

// One row of the source list: the documents it selects, how they sort, its badge and how the
// row is drawn. Nodes form a tree through `children` and are rebuilt whole by the factory;
// two trees are compared node by node with isEqual().
//
// Plain objects without locks: built on the factory's thread, then handed to the main thread,
// where everything else (titles, badges, drops) happens.
class QKTreeObject : public std::enable_shared_from_this<QKTreeObject>
{
public:
    enum class Kind { plain, group, journal, import, star, trash, category, contact, tag };

    // An absent title becomes the localised "Untitled".
    explicit QKTreeObject(const std::optional<QString> &title);
    virtual ~QKTreeObject();
    QKTreeObject(const QKTreeObject &) = delete;
    QKTreeObject &operator=(const QKTreeObject &) = delete;

    virtual Kind kind() const { return Kind::plain; }

    QKTreeContent children;
    std::weak_ptr<QKTreeObject> parentNode;
    bool sourceGroup = false;
    bool alwaysExpanded = false;
    bool dimmed = false;
    bool trash = false;
    bool editableTitle = false;
    qint64 count = 0; // kept for others; nothing here reads it
    std::optional<platform::Predicate> predicate;
    std::optional<platform::Predicate> badgePredicate;
    // How the badge predicate splits into a part that sibling nodes share and this node's own
    // condition on one attribute, so that one grouped count serves all of them. Set by the
    // builder together with badgePredicate, which it must match exactly.
    struct BadgeGroup
    {
        enum class Test { equals, inRange, containsText };
        platform::Predicate shared;
        QString key;
        Test test = Test::equals;
        QVariant value; // equals: the value (null for none); containsText: the text
        QDateTime from; // inRange: from (included) to (excluded)
        QDateTime to;
    };
    std::optional<BadgeGroup> badgeGroup;
    std::optional<std::vector<platform::SortDescriptor>> sorting;
    // The row icon's resource name (a template image, or a theme icon for "settings").
    QString imageName = QStringLiteral("Action");

    // The uid when set, else the title.
    QString uid() const { return m_uid.value_or(m_title); }
    bool hasOwnUid() const { return m_uid.has_value(); }
    void setUid(const std::optional<QString> &uid) { m_uid = uid; }

    const QString &title() const { return m_title; }
    // A different title is logged and posts "vq_setTreeNodeTitle" with the node as object.
    void setTitle(const QString &title);

    // No badge for an absent, empty or "0" text.
    std::optional<QString> badge() const;
    void setBadge(const std::optional<QString> &badge) { m_badge = badge; }

    bool isLeaf() const { return children.empty(); }
    virtual QString hashString() const { return uid(); }
    double cellHeight() const { return 20.0; }
    QString cellName() const;
    QString description() const;
    virtual QString dashboardTitle() const { return m_title; }

    // Parent links for the whole subtree.
    void updateParents();
    // Descendants depth first in pre-order (not the node itself) until the visitor sets its
    // stop flag; true when stopped.
    bool enumerateChildrenRecursive(const std::function<void(QKTreeObject &, bool &stop)> &visitor);
    // The first descendant in that order whose uid is the text; none for anything else.
    QKTreeObjectPtr childNodeByUID(const QVariant &uid) const;

    // Same uid, title, dimmed flag, predicate and children, recursively.
    bool isEqual(const QKTreeObject &other) const;
    std::size_t hash() const;

    // Drops of documents, on the main thread with the window library's main context. The base
    // accepts none.
    virtual QKDropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const;
    virtual bool performDrop(const QMimeData &data, platform::ManagedObjectContext &moc,
                             const QString &libraryUid, bool optionHeld);

private:
    std::optional<QString> m_uid;
    QString m_title;
    std::optional<QString> m_badge;
};

// Element-wise equality of two root lists.
bool qkTreeContentEqual(const QKTreeContent &lhs, const QKTreeContent &rhs);

class QKGroupTreeObject : public QKTreeObject
{
public:
    using QKTreeObject::QKTreeObject;
    Kind kind() const override { return Kind::group; }
};

// A financial year or one of its periods.
class QKJournalTreeObject : public QKTreeObject
{
public:
    using QKTreeObject::QKTreeObject;
    Kind kind() const override { return Kind::journal; }
    QString dashboardTitle() const override { return privateTitleDashboard.value_or(title()); }

    std::optional<platform::Predicate> predicatePreviousPeriod;
    std::optional<QDateTime> periodStartDate;
    std::optional<int> periodDays;
    std::optional<QString> privateTitleDashboard;
};

// Recent imports: its hash changes with the day, so a tree built tomorrow differs.
class QKImportTreeObject : public QKTreeObject
{
public:
    using QKTreeObject::QKTreeObject;
    Kind kind() const override { return Kind::import; }
    QString hashString() const override { return uid() + dateString.value_or(QString()); }

    std::optional<QString> dateString;
};

// A node that changes the documents dropped on it.
class QKDragDestinationTreeObject : public QKTreeObject
{
public:
    using QKTreeObject::QKTreeObject;

    QKDropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const override;
    // Applies the change to every document of the payload of this library (others are
    // ignored) and saves once when something changed.
    bool performDrop(const QMimeData &data, platform::ManagedObjectContext &moc,
                     const QString &libraryUid, bool optionHeld) override;
    // The change to one document; on the context's queue.
    virtual void applyToDocument(DocumentSchema &document, bool optionHeld) = 0;
    // Whether the row has the item settings popover (contacts, categories, tags).
    virtual bool hasPopover() const { return false; }

protected:
    // A record node (not the unassigned one).
    bool isRecordNode() const { return editableTitle && hasOwnUid(); }
};

class QKStarTreeObject : public QKDragDestinationTreeObject
{
public:
    using QKDragDestinationTreeObject::QKDragDestinationTreeObject;
    Kind kind() const override { return Kind::star; }
    void applyToDocument(DocumentSchema &document, bool optionHeld) override;
};

// Option restores from the trash. Locked documents stay where they are either way, as the
// trash action leaves them.
class QKTrashTreeObject : public QKDragDestinationTreeObject
{
public:
    using QKDragDestinationTreeObject::QKDragDestinationTreeObject;
    Kind kind() const override { return Kind::trash; }
    void applyToDocument(DocumentSchema &document, bool optionHeld) override;
};

class QKCategoryTreeObject : public QKDragDestinationTreeObject
{
public:
    using QKDragDestinationTreeObject::QKDragDestinationTreeObject;
    Kind kind() const override { return Kind::category; }
    void applyToDocument(DocumentSchema &document, bool optionHeld) override;
    bool hasPopover() const override { return true; }
};

class QKContactTreeObject : public QKDragDestinationTreeObject
{
public:
    using QKDragDestinationTreeObject::QKDragDestinationTreeObject;
    Kind kind() const override { return Kind::contact; }
    void applyToDocument(DocumentSchema &document, bool optionHeld) override;
    bool hasPopover() const override { return true; }
};

// Tags change even locked documents: tags are the user's own marks, not the document's data.
class QKTagTreeObject : public QKDragDestinationTreeObject
{
public:
    using QKDragDestinationTreeObject::QKDragDestinationTreeObject;
    Kind kind() const override { return Kind::tag; }
    QKDropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const override;
    void applyToDocument(DocumentSchema &document, bool optionHeld) override;
    bool hasPopover() const override { return true; }
};
