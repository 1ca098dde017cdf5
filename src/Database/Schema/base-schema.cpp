/*
 * Implements what the records share: insertion defaults, the computed deleted and archived keys,
 * checked writes by key or index, the sync history, and lookup and insertion helpers. The write
 * methods bring a value into the form of its attribute type before storing it, so comparisons and
 * stored data use one representation. vqSetValueIfChanged announces its change to observers, while
 * the primitive writes and setSyncHistory do not. The names of an entity's attributes are kept in
 * one process-wide cache behind a mutex.
 */
#include "Database/Schema/base-schema.h"

#include "Database/CoreData/core-data-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/Extensions/value-equality.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/attribute-value.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"

#include <QDateTime>
#include <QHash>
#include <mutex>

namespace {

struct SupportedKeyCache
{
    std::mutex lock;
    QHash<QString, QSet<QString>> keysByEntity;
};

// The cache is allocated once and deliberately not deleted, so code that still runs while static
// objects are destroyed at exit can use it.
SupportedKeyCache &supportedKeyCache()
{
    static SupportedKeyCache *const cache = new SupportedKeyCache;
    return *cache;
}

} // namespace

void BaseSchema::awakeFromInsert()
{
    // The generated class goes first; each default below then fills only an attribute that is
    // still without value.
    BaseSchemaGenerated::awakeFromInsert();
    if (!dateCreated())
        setDateCreated(QDateTime::currentDateTimeUtc());
    if (!dateUpdated())
        setDateUpdated(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    if (!deleted_())
        setDeleted_(false);
    if (!uid())
        setUid(vqUUID());
    if (!archived())
        setArchived(false);
    if (!title())
        setTitle(QString());
}

void BaseSchema::setVqIsDeleted(bool deleted)
{
    setArchived(deleted);
    setDeleted_(deleted);
}

void BaseSchema::setVqIsArchived(bool archived)
{
    setArchived(archived);
}

// The computed keys answer a real boolean even when the stored flag has no value. customValue,
// setCustomValue and hasCustomKey must know the same keys, so a new computed key belongs in all
// three.
std::optional<QVariant> BaseSchema::customValue(QStringView key) const
{
    if (key == vqIsDeletedKey)
        return QVariant(vqIsDeleted());
    if (key == vqIsArchivedKey)
        return QVariant(vqIsArchived());
    return BaseSchemaGenerated::customValue(key);
}

bool BaseSchema::setCustomValue(QStringView key, const QVariant &value)
{
    if (key == vqIsDeletedKey) {
        // setVqIsDeleted is virtual, so a write by key also runs the override of a subclass. An
        // invalid QVariant converts to false and therefore restores the record.
        setVqIsDeleted(value.toBool());
        return true;
    }
    if (key == vqIsArchivedKey) {
        setVqIsArchived(value.toBool());
        return true;
    }
    return BaseSchemaGenerated::setCustomValue(key, value);
}

bool BaseSchema::hasCustomKey(QStringView key) const
{
    return key == vqIsDeletedKey || key == vqIsArchivedKey
        || BaseSchemaGenerated::hasCustomKey(key);
}

QSet<QString> BaseSchema::vqSupportedKeys() const
{
    const QString &name = entity().name();
    SupportedKeyCache &cache = supportedKeyCache();
    // Held until the new set is stored, so two threads asking for the same entity do not both
    // build it. The set is returned by value; callers need no lock to use it.
    std::lock_guard guard(cache.lock);
    const auto it = cache.keysByEntity.constFind(name);
    if (it != cache.keysByEntity.constEnd())
        return *it;
    // The store has no relationships: the attributes are all the keys an entity supports.
    QSet<QString> keys;
    for (const platform::AttributeDescription *attribute : entity().attributes())
        keys.insert(attribute->name());
    cache.keysByEntity.insert(name, keys);
    return keys;
}

// Checks the key, converts the value, compares, and only then writes. An equal value returns
// before willChangeValue, so observers are not told of a change that is none.
void BaseSchema::vqSetValueIfChanged(const QVariant &value, QStringView key)
{
    const int index = entity().attributeIndex(key);
    if (index < 0 || !vqSupportedKeys().contains(key.toString()))
        return;
    const platform::AttributeDescription &attribute = *entity().attributes()[size_t(index)];
    // Compare in the form the record holds, so that 1 and 1LL or a text and its QString match.
    QVariant canonical;
    if (!platform::isAbsentValue(value)) {
        const std::optional<QVariant> converted
            = platform::canonicalAttributeValue(attribute.type(), value);
        if (!converted)
            return; // no value of this attribute: dropped like an unknown key
        canonical = *converted;
    }
    if (vqIsEqualAny(primitiveValue(key), canonical))
        return;
    willChangeValue(key);
    setPrimitiveValue(key, canonical);
    didChangeValue(key);
}

void BaseSchema::vqSetPrimitiveValue(const QVariant &value, QStringView key)
{
    // The supported keys are the entity's attributes (vqSupportedKeys): its index says the same
    // without the shared key cache's lock, which a rebuild would take for every field.
    vqSetPrimitiveValueAt(value, entity().attributeIndex(key));
}

void BaseSchema::vqSetPrimitiveValueAt(const QVariant &value, int index)
{
    // Covers both -1, which the key version passes on for an unknown key, and an index past the
    // end: with 12 attributes, 0 to 11 are accepted.
    if (index < 0 || std::size_t(index) >= entity().attributes().size())
        return;
    const platform::AttributeDescription &attribute = *entity().attributes()[size_t(index)];
    if (platform::isAbsentValue(value)) {
        setPrimitiveValueAt(index, QVariant());
        return;
    }
    // A value that cannot be converted leaves the old one in place; only an absent value, handled
    // above, clears the attribute.
    if (const std::optional<QVariant> converted
        = platform::canonicalAttributeValue(attribute.type(), value))
        setPrimitiveValueAt(index, *converted);
}

QVariantMap BaseSchema::syncHistory() const
{
    const std::optional<QByteArray> data = syncHistory_();
    if (!data)
        return {};
    QVariant parsed;
    try {
        parsed = vqJSONParse(*data);
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("Error syncHistory.get: ") + vqErrorLocalizedDescription(e));
        return {};
    }
    // Valid JSON need not be an object. An array such as [1, 2] parses without error, so the kind
    // is checked before toMap.
    if (vqJSONKindOf(parsed) != VqJSONKind::object) {
        vqLog().warning(QStringLiteral("syncHistory.get: expected [String: Any], got ")
                        + vqValueDescription(parsed));
        return {};
    }
    return parsed.toMap();
}

void BaseSchema::setSyncHistory(const QVariantMap &history)
{
    // Encoding comes before the write, so a refused dictionary cannot leave a half-changed record.
    std::optional<QByteArray> data = vqJSONDataFromObject(history);
    if (!data) {
        vqLog().warning(QStringLiteral("Error syncHistory.set: a value has no JSON form"));
        return;
    }
    setTypedPrimitiveValue(AttributeIndex::syncHistory_, std::move(data));
}

std::optional<platform::ManagedObjectID> BaseSchema::vqObjectID() const
{
    if (objectID().isTemporaryID())
        return std::nullopt;
    return objectID();
}

// Fetches at most one record. The request sets no sort order, so with several matches callers must
// not count on which one comes back. A match that is no BaseSchema gives nothing.
std::shared_ptr<BaseSchema> vqGetRecordObject(platform::ManagedObjectContext *moc,
                                              QStringView entityName,
                                              const platform::Predicate &predicate)
{
    if (!moc)
        return nullptr;
    const auto coordinator = moc->persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    std::shared_ptr<BaseSchema> record;
    // The call blocks until the block has run, which is why it may capture the local variables by
    // reference. Exceptions are caught inside, so none leaves the block.
    moc->performAndWait([&] {
        try {
            platform::FetchRequest request(entityName.toString());
            request.setPredicate(predicate);
            request.setFetchLimit(1);
            const std::vector<platform::ManagedObjectPtr> found = moc->fetch(request);
            if (!found.empty())
                record = std::dynamic_pointer_cast<BaseSchema>(found.front());
        } catch (const std::exception &) {
            // A failing lookup answers nothing; callers treat it as a missing record.
        }
    });
    return record;
}

std::shared_ptr<BaseSchema> vqInsertRecordObject(platform::ManagedObjectContext &moc,
                                                 QStringView entityName,
                                                 const std::optional<QString> &uid,
                                                 const std::optional<QString> &title)
{
    auto record = std::dynamic_pointer_cast<BaseSchema>(moc.insertNewObject(entityName));
    if (!record)
        return nullptr;
    // Replaces the uid that awakeFromInsert may have set, with the given one or a fresh one. The
    // title is touched only when given, so otherwise the insertion default stays.
    record->setValue(BaseSchema::Keys::uid, uid.value_or(vqUUID()));
    if (title)
        record->setValue(BaseSchema::Keys::title, *title);
    return record;
}
