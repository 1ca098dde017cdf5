#pragma once

#include "Generated/Schema/base-schema-generated.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/predicate.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

// The base of every record of a library: the common attributes (uid, title, flags,
// dates, sync state). Records refer to each other by uid text, never by relations.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
//
// Records are never removed: deleting sets flags, so that the deletion travels to every
// device. A flag without a value counts as false.
class BaseSchema : public BaseSchemaGenerated
{
public:
    // Computed keys, also reachable by key-value access; their observers hear of changes of
    // "deleted_" and "archived" respectively.
    static constexpr QStringView vqIsDeletedKey = u"vqIsDeleted";
    static constexpr QStringView vqIsArchivedKey = u"vqIsArchived";

    bool vqIsDeleted() const { return deleted_().value_or(false); }
    // Sets "archived" and then "deleted_": deleting also archives, restoring also unarchives.
    virtual void setVqIsDeleted(bool deleted);
    bool vqIsArchived() const { return archived().value_or(false); }
    // "deleted_" keeps its value.
    void setVqIsArchived(bool archived);

    // The attribute names of the record's entity, computed once per entity and process.
    QSet<QString> vqSupportedKeys() const;
    // The key-checked writes of synchronisation; a key the entity lacks is dropped silently.
    // vqSetValueIfChanged() writes only a value that differs (absent equals only absent), as a
    // tracked change that bypasses the class's own setters; vqSetPrimitiveValue() writes
    // silently, without comparing.
    void vqSetValueIfChanged(const QVariant &value, QStringView key);
    void vqSetPrimitiveValue(const QVariant &value, QStringView key);
    // The same by the attribute's index in the record's entity; an index of no attribute is
    // dropped silently.
    void vqSetPrimitiveValueAt(const QVariant &value, int index);

    // The per-field sync history that the sync engine keeps in "syncHistory_" as JSON. Damaged
    // data reads as the empty dictionary, with a warning. Writing is silent: no observer of
    // the record runs and no change is posted; a dictionary without JSON form is refused with a
    // warning and the stored history stays.
    QVariantMap syncHistory() const;
    void setSyncHistory(const QVariantMap &history);

    // The record's id once it has been saved; nothing while it is only temporary.
    std::optional<platform::ManagedObjectID> vqObjectID() const;

    // The record JSON form (record-json.h) of the record's own kind; nothing, with a warning,
    // for a record without uid, which callers leave out. A kind without a form of its own
    // answers the empty dictionary. On the record's context queue.
    virtual std::optional<QVariantMap> toJsonRecord() const;

protected:
    // Fills what the inserting code left without value: dateCreated now, dateUpdated at
    // 1970-01-01 00:00:00 UTC, both flags false, a new uid, the empty title.
    void awakeFromInsert() override;
    std::optional<QVariant> customValue(QStringView key) const override;
    bool setCustomValue(QStringView key, const QVariant &value) override;
    bool hasCustomKey(QStringView key) const override;
};

// Lookups by uid and title. Each answers nothing for no uid or title, no context, a context
// without usable store or a failing fetch, and logs nothing. They run on the context's queue
// and wait (at once when already there), so they may be called from any thread; the record
// belongs to that queue.
std::shared_ptr<BaseSchema> vqGetRecordObject(platform::ManagedObjectContext *moc,
                                              QStringView entityName,
                                              const platform::Predicate &predicate);

// The not deleted record of class T with this uid.
template<class T>
std::shared_ptr<T> vqGetRecord(platform::ManagedObjectContext *moc,
                               const std::optional<QString> &uid)
{
    if (!uid)
        return nullptr;
    return std::dynamic_pointer_cast<T>(vqGetRecordObject(
        moc, T::entityName,
        platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND uid = %@", {*uid})));
}

// The record of class T with this uid, deleted or not.
template<class T>
std::shared_ptr<T> vqGetRecordIncludingDeleted(platform::ManagedObjectContext *moc,
                                               const std::optional<QString> &uid)
{
    if (!uid)
        return nullptr;
    return std::dynamic_pointer_cast<T>(vqGetRecordObject(
        moc, T::entityName, platform::Predicate::fromFormat(u"uid = %@", {*uid})));
}

// The first not deleted record of class T whose title equals `title` ignoring case and accents.
template<class T>
std::shared_ptr<T> vqGetRecordByTitle(platform::ManagedObjectContext *moc,
                                      const std::optional<QString> &title)
{
    if (!title)
        return nullptr;
    return std::dynamic_pointer_cast<T>(vqGetRecordObject(
        moc, T::entityName,
        platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND title ==[cd] %@", {*title})));
}

// A new record of class T in `moc` with the insertion values, the given uid (a new one
// without) and, when given, the title. Nothing is saved. On the context's queue; throws the
// store's error when the context reaches no store.
std::shared_ptr<BaseSchema> vqInsertRecordObject(platform::ManagedObjectContext &moc,
                                                 QStringView entityName,
                                                 const std::optional<QString> &uid,
                                                 const std::optional<QString> &title);
template<class T>
std::shared_ptr<T> vqInsertRecord(platform::ManagedObjectContext &moc,
                                  const std::optional<QString> &uid = std::nullopt,
                                  const std::optional<QString> &title = std::nullopt)
{
    return std::dynamic_pointer_cast<T>(vqInsertRecordObject(moc, T::entityName, uid, title));
}
