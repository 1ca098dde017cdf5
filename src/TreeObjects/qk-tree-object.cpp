/*
 * Implements the source list's nodes: their identity, the search and comparison of trees, and the
 * dropping of documents. While documents hover, acceptsDrop() looks only at the data's format;
 * performDrop() then reads the uids, loads each document on the context's queue, lets the node's
 * applyToDocument() change it and saves once at the end. A changed title is announced by a
 * notification, so the node needs no knowledge of who stores it.
 */
#include "TreeObjects/qk-tree-object.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Store/managed-object-context.h"
#include "TreeObjects/document-drop-payload.h"

#include <QMimeData>

QKTreeObject::QKTreeObject(const std::optional<QString> &title)
    : m_title(title ? *title : vqLocalized(QStringLiteral("Untitled")))
{ }

QKTreeObject::~QKTreeObject() = default;

void QKTreeObject::setTitle(const QString &title)
{
    // Returning early also ends the round when an observer of the notification writes the same
    // title back.
    if (title == m_title)
        return;
    // For a node without its own uid this changes uid() as well, because that falls back to the
    // title.
    m_title = title;
    vqLog().info(QStringLiteral("QKTreeObject: TITLE changed to '%1' (uid: %2)")
                     .arg(title, m_uid.value_or(QStringLiteral("nil"))));
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqSetTreeNodeTitle, this);
}

std::optional<QString> QKTreeObject::badge() const
{
    if (!m_badge || m_badge->isEmpty() || *m_badge == u"0")
        return std::nullopt;
    return m_badge;
}

QString QKTreeObject::cellName() const
{
    return sourceGroup ? QStringLiteral("HeaderCell") : QStringLiteral("DataCell");
}

QString QKTreeObject::description() const
{
    return QStringLiteral("<QKTreeObject: uid=%1>").arg(uid());
}

void QKTreeObject::updateParents()
{
    for (const QKTreeObjectPtr &child : children) {
        child->updateParents();
        // weak_from_this() gives a usable link only if a shared pointer already owns this node.
        // The parent link of the node the call starts on is left alone.
        child->parentNode = weak_from_this();
    }
}

bool QKTreeObject::enumerateChildrenRecursive(
    const std::function<void(QKTreeObject &, bool &stop)> &visitor)
{
    for (const QKTreeObjectPtr &child : children) {
        bool stop = false;
        visitor(*child, stop);
        // A stop deep in the tree returns true through every level, so no further sibling is
        // visited on the way up.
        if (stop || child->enumerateChildrenRecursive(visitor))
            return true;
    }
    return false;
}

QKTreeObjectPtr QKTreeObject::childNodeByUID(const QVariant &uid) const
{
    // No conversion takes place: the number 5 does not find a node whose uid is "5".
    if (uid.typeId() != QMetaType::QString)
        return nullptr;
    const QString text = uid.toString();
    for (const QKTreeObjectPtr &child : children) {
        if (child->uid() == text)
            return child;
        if (QKTreeObjectPtr found = child->childNodeByUID(uid))
            return found;
    }
    return nullptr;
}

bool QKTreeObject::isEqual(const QKTreeObject &other) const
{
    if (this == &other)
        return true;
    // Badge, badge predicate, sorting and icon are not compared, so trees that differ only in
    // those count as equal. The hash string adds what a subclass puts there, such as the day of
    // the recent imports.
    return uid() == other.uid() && m_title == other.m_title && dimmed == other.dimmed
        && predicate == other.predicate && qkTreeContentEqual(children, other.children)
        && hashString() == other.hashString();
}

std::size_t QKTreeObject::hash() const
{
    // Built from two of the compared fields, so equal nodes get equal hashes; nodes that differ
    // only in their children share one, which a hash may do.
    return qHash(uid()) ^ (qHash(m_title) * 31);
}

QKDropOperation QKTreeObject::acceptsDrop(const QMimeData &, bool) const
{
    return QKDropOperation::none;
}

bool QKTreeObject::performDrop(const QMimeData &, platform::ManagedObjectContext &, const QString &,
                               bool)
{
    return false;
}

bool qkTreeContentEqual(const QKTreeContent &lhs, const QKTreeContent &rhs)
{
    if (lhs.size() != rhs.size())
        return false;
    for (std::size_t n = 0; n < lhs.size(); ++n) {
        // Two null entries are equal and a null never equals a node; isEqual() runs only when both
        // are there.
        if (!lhs[n] || !rhs[n] ? lhs[n] != rhs[n] : !lhs[n]->isEqual(*rhs[n]))
            return false;
    }
    return true;
}

QKDropOperation QKDragDestinationTreeObject::acceptsDrop(const QMimeData &data, bool) const
{
    // The payload is not read yet, so a drag from another library also shows as a link here;
    // performDrop() then finds no uids and returns false.
    return data.hasFormat(PasteboardType::vqFolvara3) ? QKDropOperation::link
                                                      : QKDropOperation::none;
}

bool QKDragDestinationTreeObject::performDrop(const QMimeData &data,
                                              platform::ManagedObjectContext &moc,
                                              const QString &libraryUid, bool optionHeld)
{
    const QStringList uids = qkDocumentUidsFromPasteboard(data, libraryUid);
    if (uids.isEmpty())
        return false;
    bool changed = false;
    // The call blocks until the block has run, so the captured references stay valid and `changed`
    // is final when it is returned.
    moc.performAndWait([&] {
        for (const QString &uid : uids) {
            // A uid without a record in this context is passed over, and the remaining documents
            // are still handled.
            if (const auto document = vqGetRecord<DocumentSchema>(&moc, uid)) {
                applyToDocument(*document, optionHeld);
                changed = true;
            }
        }
        if (changed)
            vqSaveAndHandleError(moc);
    });
    return changed;
}

void QKStarTreeObject::applyToDocument(DocumentSchema &document, bool optionHeld)
{
    // A plain drop stores true, one with Option stores false. Locked documents are changed too,
    // unlike in the trash, category and contact nodes.
    document.setValue(u"star", !optionHeld);
}

void QKTrashTreeObject::applyToDocument(DocumentSchema &document, bool optionHeld)
{
    if (document.vqIsLocked())
        return;
    document.setVqIsArchived(!optionHeld);
}

void QKCategoryTreeObject::applyToDocument(DocumentSchema &document, bool)
{
    if (document.vqIsLocked())
        return;
    // Only a record node has a uid that may go into a document. For the unassigned node uid() can
    // be a mere title, so the field is emptied with a null value instead.
    if (isRecordNode())
        document.vqPropagateCategoryToContactDocuments(uid());
    else
        document.setValue(u"category", QVariant());
}

void QKContactTreeObject::applyToDocument(DocumentSchema &document, bool)
{
    if (document.vqIsLocked())
        return;
    if (isRecordNode())
        document.vqApplyContact(uid());
    else
        document.setValue(u"contact", QVariant());
}

QKDropOperation QKTagTreeObject::acceptsDrop(const QMimeData &data, bool optionHeld) const
{
    const QKDropOperation operation = QKDragDestinationTreeObject::acceptsDrop(data, optionHeld);
    // Option turns only an accepted drag into a removal; data of a foreign format stays at none.
    return operation == QKDropOperation::link && optionHeld ? QKDropOperation::remove : operation;
}

void QKTagTreeObject::applyToDocument(DocumentSchema &document, bool optionHeld)
{
    // The flag is the reverse of Option: a plain drop passes true, Option passes false, in line
    // with the `remove` shown while hovering. The unassigned node empties the whole tag field,
    // with or without Option.
    if (isRecordNode())
        document.vqAddTagUID(uid(), !optionHeld);
    else
        document.setValue(u"tagsJson", QVariant());
}
