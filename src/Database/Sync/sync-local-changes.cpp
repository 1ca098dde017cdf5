// Local change collection: the change objects of what this device changed, with their record
// versions and field histories, and the view notifications of every change.
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-document.h"
#include "Database/Sync/change-collection-context.h"
#include "Database/Sync/duplicate-files.h"
#include "Database/Sync/json-patch.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-model.h"

#include <QDateTime>
#include <QSet>

namespace {

// The first four are keys of a written change object; the last is the record attribute that
// supplies the value of "_id".
const QString idKey = QStringLiteral("_id");
const QString versionKey = QStringLiteral("_v");
const QString typeKey = QStringLiteral("_type");
const QString deletedKey = QStringLiteral("_deleted");
const QString uidKey = QStringLiteral("uid");

// Transaction keys that never travel: the sync state itself, values of this device only and
// the relations (records refer to each other by uid).
bool isNeverWritten(const QString &extKey)
{
    // Matched after the write map, so "updated" stops the attribute dateUpdated, which
    // buildChangeRecord() sets itself.
    static const QSet<QString> keys {
        QStringLiteral("syncHistory_"), QStringLiteral("syncTime_"), QStringLiteral("uid"),
        QStringLiteral("statusCode"),   QStringLiteral("busy"),      QStringLiteral("documents"),
        QStringLiteral("document"),     QStringLiteral("updated"),   QStringLiteral("source"),
    };
    return keys.contains(extKey);
}

// Keys whose values travel in other forms (the tax values as their own records, the banks of
// the settings), or not at all.
bool isNotSynchronised(const QString &extKey)
{
    // The attributes tagsJson and taxDetailsJson are also written as "tags" and "taxDetails". They
    // get past this list because convertValueForSync() handles names ending in "Json" before it
    // asks here.
    static const QSet<QString> keys {QStringLiteral("tags"), QStringLiteral("taxDetails"),
                                     QStringLiteral("taxValues"), QStringLiteral("banks")};
    return keys.contains(extKey);
}

// Does not convert: a number or an invalid variant gives nothing, which keeps a missing uid or
// file apart from an empty text.
std::optional<QString> text(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// "No value" comes in three forms, an invalid variant, a null one and a JSON null; a change from
// one to another must not count as a change.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || vqJSONKindOf(value) == VqJSONKind::null;
}

} // namespace

// Null once the library is gone, so callers test the pointer before use.
VqDuplicateFiles *VqSyncManager::duplicatesCache() const
{
    const std::shared_ptr<VqStorageDocument> library = m_library.lock();
    return library ? library->duplicatesCache() : nullptr;
}

// An entity that the map does not list travels under its own name.
QString VqSyncManager::recordKind(const QString &entityName) const
{
    return m_mapKind.intToExtDict().value(entityName, entityName);
}

void VqSyncManager::collectLocalChanges(const platform::ObjectsDidChangeEvent &event)
{
    if (!event.context || !event.context->persistentStoreCoordinator())
        return;
    // Whether the changes are this device's travels with the event, so that a user's edit
    // made while a remote pass is under way is written and a replayed change is never echoed.
    const bool isLocal = event.origin != vqSyncRemoteOrigin;
    // Both collectors add to this one context, so all local changes of an event leave as a single
    // batch. An event without anything to send queues no batch, but its notifications still go
    // out.
    ChangeCollectionContext context;
    context.library = event.context;
    collectDeletedObjects(event, isLocal, context);
    collectChangedObjects(event, isLocal, context);
    if (isLocal && !context.outgoingChanges.isEmpty())
        queueTransaction(context.outgoingChanges, context.timestamp);
    context.postUpdateNotifications();
}

void VqSyncManager::collectDeletedObjects(const platform::ObjectsDidChangeEvent &event,
                                          bool isLocal, ChangeCollectionContext &context)
{
    for (const platform::ObjectsDidChangeEvent::Entry &entry : event.deleted) {
        const QString &entityName = entry.object->entity().name();
        // A deleted object is read through the values the event kept, not through the object
        // itself. Without a uid there is nothing to name the record by, so it is passed over.
        const QVariantMap values = entry.oldValues();
        const std::optional<QString> uid = text(values.value(uidKey));
        if (entityName.isEmpty() || values.isEmpty() || !uid)
            continue;
        context.changedItems.append(*uid);
        context.updateTree = true;
        if (entityName == DocumentSchema::entityName)
            context.documentCount = true;
        if (!isLocal)
            continue;

        const auto record = std::dynamic_pointer_cast<BaseSchema>(entry.object);
        // An object that is no BaseSchema has no stored versions to offer. Unless the cache knows
        // its uid, counting starts at 0 and the deletion gets version 1.
        SyncEntryHistory history = record
            ? m_historyCache.entry(*uid, record->syncTime_(), record->syncHistory())
            : m_historyCache.entry(*uid, 0, {});
        // The deletion is a field change like any other: a record at version 7 goes to 8 and
        // "deleted_" is noted at 8. The cache has to keep this, as the record that held the
        // versions is going away.
        history.version += 1;
        history.recordLocal(QStringLiteral("deleted_"), history.version);
        m_historyCache.store(*uid, history);
        context.outgoingChanges.append(QVariantMap {{idKey, *uid},
                                                    {versionKey, history.version},
                                                    {typeKey, recordKind(entityName)},
                                                    {deletedKey, true}});
        if (VqDuplicateFiles *duplicates = duplicatesCache())
            duplicates->removeDuplicates(*uid);
    }
}

void VqSyncManager::collectChangedObjects(const platform::ObjectsDidChangeEvent &event,
                                          bool isLocal, ChangeCollectionContext &context)
{
    // An object changed here and by a merge in one event is listed twice; it is one change.
    QSet<const platform::ManagedObject *> seen;
    const QDateTime nowDate = QDateTime::currentDateTimeUtc();
    const auto visit = [&](const platform::ObjectsDidChangeEvent::Entry &entry, bool inserted) {
        if (seen.contains(entry.object.get()))
            return;
        seen.insert(entry.object.get());
        const QString &entityName = entry.object->entity().name();
        if (entityName.isEmpty())
            return;
        const std::optional<QString> uid = text(entry.object->value(uidKey));
        if (!uid)
            return;
        const QVariantMap eventChanges = entry.oldValues();
        context.changedItems.append(*uid);
        if (inserted && entityName == DocumentSchema::entityName)
            context.documentCount = true;
        // The views hear of changed attributes under their own names, before any filtering, so an
        // attribute that is never sent still refreshes them.
        for (auto change = eventChanges.cbegin(); change != eventChanges.cend(); ++change)
            context.markUpdates(entityName + QLatin1Char('.') + change.key(), *uid);
        if (!isLocal)
            return;
        const auto record = std::dynamic_pointer_cast<BaseSchema>(entry.object);
        if (!record)
            return;
        if (auto change = buildChangeRecord(*record, entityName, *uid, eventChanges, nowDate))
            context.outgoingChanges.append(*change);
    };
    // For an object listed more than once, the first list that names it supplies the old values
    // and the inserted flag; the later ones are ignored.
    for (const auto &entry : event.updated)
        visit(entry, false);
    for (const auto &entry : event.refreshed)
        visit(entry, false);
    for (const auto &entry : event.inserted)
        visit(entry, true);
}

// All fields changed in one event share one new version. With the history at version 4 and title
// and archived changed, the change holds "_v" 5, "title" and "hide", the history notes title and
// archived at 5, and the record's syncTime_ becomes 5.
std::optional<QVariantMap>
VqSyncManager::buildChangeRecord(BaseSchema &record, const QString &entityName, const QString &uid,
                                 const QVariantMap &eventChanges, const QDateTime &nowDate)
{
    SyncEntryHistory history = m_historyCache.entry(uid, record.syncTime_(), record.syncHistory());
    const qint64 version = history.version + 1;
    QVariantMap change {{idKey, uid}, {versionKey, version}, {typeKey, recordKind(entityName)}};
    for (auto event = eventChanges.cbegin(); event != eventChanges.cend(); ++event) {
        const QString &intKey = event.key();
        const QString extKey = m_mapFieldWrite.intToExtDict().value(intKey, intKey);
        if (isNeverWritten(extKey))
            continue;
        QStringList historyKeys;
        // The event supplies the value before the change and the record the current one, so
        // several edits within one event send just the last value. The history keys come back as
        // attribute names, while the change itself uses transaction keys.
        const std::optional<QVariant> value = convertValueForSync(
            record.value(intKey), intKey, extKey, event.value(), uid, record, historyKeys);
        if (!value)
            continue;
        change.insert(extKey, *value);
        for (const QString &key : historyKeys)
            history.recordLocal(key, version);
    }
    // Three entries are the id, version and kind, so fewer than four means that no field is to be
    // sent. The history here is a copy: leaving now changes neither cache nor record, and the
    // version number is not used up.
    if (change.size() < 4)
        return std::nullopt;

    // The bookkeeping written from here on is listed in isNeverWritten(). An event that reports
    // only these attributes therefore builds no change, and recording a version cannot set off the
    // next one.
    record.setPrimitiveValue(BaseSchema::Keys::dateUpdated, nowDate);
    history.version = version;
    // Cache and record must receive the same versions: entry() answers from the cache first and
    // turns to the record's attributes only when the cache has nothing.
    m_historyCache.store(uid, history);
    record.setPrimitiveValue(BaseSchema::Keys::syncTime_, version);
    record.setSyncHistory(history.history.toMap());
    // The change itself holds titles, notes, IBANs and amounts, which an encrypted library
    // keeps unreadable on disk: the log names the record and which keys changed, never values.
    QStringList changedKeys;
    for (auto entry = change.cbegin(); entry != change.cend(); ++entry) {
        if (entry.key() != idKey && entry.key() != versionKey && entry.key() != typeKey)
            changedKeys.append(entry.key());
    }
    vqLog().info(QStringLiteral("Changed object: %1 %2 keys: %3")
                     .arg(uid, change.value(typeKey).toString(), changedKeys.join(u", ")));
    return change;
}

// Answers nothing when the field is not to be sent, and a JSON null when it is to be cleared. A
// history key is added only on the paths that return a value, so no version is noted for a field
// that was left out. The order of the cases matters, as the later ones rely on the earlier ones
// having returned.
std::optional<QVariant>
VqSyncManager::convertValueForSync(const QVariant &value, const QString &intKey,
                                   const QString &extKey, const QVariant &fromValue,
                                   const QString &uid, BaseSchema &record, QStringList &historyKeys)
{
    if (isAbsent(value)) {
        if (isAbsent(fromValue))
            return std::nullopt;
        historyKeys.append(intKey);
        return vqJSONNull(); // the attribute was cleared
    }

    if (intKey.endsWith(QLatin1String("Json"))) {
        std::optional<QVariantMap> patch;
        if (value.typeId() == QMetaType::QString) {
            patch = jsonPatch(text(fromValue), std::optional<QString>(value.toString()));
        } else if (value.typeId() == QMetaType::QByteArray) {
            // An old value of another type counts as no old value, so the patch is then made
            // against nothing.
            const std::optional<QByteArray> from = fromValue.typeId() == QMetaType::QByteArray
                ? std::optional<QByteArray>(fromValue.toByteArray())
                : std::nullopt;
            patch = jsonPatch(from, std::optional<QByteArray>(value.toByteArray()));
        } else {
            vqLog().warning(QStringLiteral("Unexpected JSON field type for %1: %2")
                                .arg(intKey, QString::fromLatin1(value.typeName())));
            return std::nullopt;
        }
        // No patch means nothing to send for this attribute, even though the event listed it.
        if (!patch)
            return std::nullopt;
        // Each entry has its own version, as the reading side decides entry by entry.
        for (auto entry = patch->cbegin(); entry != patch->cend(); ++entry)
            historyKeys.append(intKey + QLatin1Char('.') + entry.key());
        return *patch;
    }

    if (isNotSynchronised(extKey))
        return std::nullopt;

    // The creation date travels as seconds and so keeps its time of day; the other dates are sent
    // further down as day numbers. A value that is no date is left out.
    if (extKey == QLatin1String("created")) {
        if (value.typeId() != QMetaType::QDateTime)
            return std::nullopt;
        historyKeys.append(intKey);
        return vqSecondsSince1970(value.toDateTime());
    }

    historyKeys.append(intKey);
    if (value.typeId() == QMetaType::QDateTime)
        return vqDayNumber(value.toDateTime());

    // Besides converting, this keeps the index of duplicate files in step: a replaced file is
    // passed with its new and its old value, so that the record can move from one to the other.
    VqDuplicateFiles *duplicates = duplicatesCache();
    if (duplicates
        && (intKey == QLatin1String("asset") || intKey == QLatin1String("assetOriginal")))
        duplicates->updateDuplicate(uid, text(value), text(fromValue));
    // A record marked as deleted stays in the database, so its files must leave the index here and
    // not in collectDeletedObjects(). Taking the mark away enters both files of the document
    // again.
    if (duplicates && extKey == deletedKey) {
        if (auto *document = dynamic_cast<DocumentSchema *>(&record)) {
            if (value.typeId() == QMetaType::Bool && value.toBool()) {
                duplicates->removeDuplicates(uid);
            } else {
                duplicates->setDuplicate(document->vqAsset(), uid);
                duplicates->setDuplicate(document->vqAssetOriginal(), uid);
            }
        }
    }
    // The log gets the key alone, since the bytes may be content of the library.
    if (value.typeId() == QMetaType::QByteArray)
        vqLog().warning(QStringLiteral("Data should not be stored in sync: ") + extKey);
    return value;
}
