/*
 * Gathers the change history of one record uid into a single info object. The refs come out of the
 * sync status under its lock; then each transaction file is read, parsed and searched for change
 * lines of that uid. One Gathering serves all files of a call and carries the looked-up records
 * and device names from one to the next. The current document and the settings are read last, and
 * their values are fetched on the context's queue. The overload that takes a library only supplies
 * the pointers and keeps their owners alive during the call.
 */
#include "Web/Vue/History/history-service.h"

#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage.h"
#include "Database/Sync/sync-engine.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Web/Vue/History/history-transaction-ref.h"

#include <QHash>
#include <QSet>
#include <exception>

namespace {

// For log lines only: client "abc" with number 7 reads "abc.7".
QString refText(const HistoryTransactionRef &ref)
{
    return ref.clientId + QLatin1Char('.') + QString::number(ref.index);
}

// A record's dictionary form as JSON values only: decimals and dates become what the JSON
// writer makes of them, so that the answer can always be written.
std::optional<QVariant> jsonForm(const std::optional<QVariantMap> &form)
{
    // An absent form passes through without a log line.
    if (!form)
        return std::nullopt;
    try {
        // The form is written to JSON text, parsed again and decoded. A std::exception from any of
        // these steps ends in the catch below.
        return VqAnyCodable::decode(vqJSONParse(vqJSONData(*form))).value();
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#history Record without JSON form: ")
                        + QString::fromUtf8(error.what()));
        // Callers treat this like a missing record: they leave out the reference or the current
        // document and go on with the rest.
        return std::nullopt;
    }
}

// What one call gathers besides the entries: the referenced records by uid (each fetched once)
// and the device names by device id.
class Gathering
{
public:
    // Keeps a reference to the sources, so they must outlive this object.
    explicit Gathering(const HistorySources &sources) : m_sources(sources) { }

    // Records belong to their context's queue; their values are read there.
    template<class Function>
    auto readOnQueue(Function &&function)
    {
        // The result is created before the call and assigned inside it, so the function must
        // return a default-constructible, assignable value; a void function does not fit.
        decltype(function()) result {};
        // Capturing locals by reference is sound because this call returns only after the lambda
        // has run.
        m_sources.moc->performAndWait([&] { result = function(); });
        return result;
    }

    // Collects the uids that one change line names. A contact or category counts only as text, and
    // tags only as a map whose keys are the uids: {"T1": x, "T2": y} looks up T1 and T2 and
    // ignores x and y. Fields of other types are passed over.
    void noteReferences(const QVariantMap &line)
    {
        const QVariant contact = line.value(QStringLiteral("contact"));
        if (contact.typeId() == QMetaType::QString)
            noteRecord<ContactSchema>(contact.toString());
        const QVariant category = line.value(QStringLiteral("category"));
        if (category.typeId() == QMetaType::QString)
            noteRecord<CategorySchema>(category.toString());
        const QVariant tags = line.value(QStringLiteral("tags"));
        if (tags.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = tags.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                noteRecord<TagSchema>(it.key());
        }
    }

    // Yields the cached name, the name from the device's record, or a short form of the id when
    // there is no record. A record without a title gives nothing and is not cached, so the next
    // entry of that device looks it up again.
    std::optional<QString> deviceTitle(const QString &deviceId)
    {
        if (const auto cached = m_deviceTitles.constFind(deviceId); cached != m_deviceTitles.cend())
            return *cached;
        const auto local = vqGetRecordIncludingDeleted<LocalSchema>(m_sources.moc.get(), deviceId);
        if (!local) {
            // "ABCDEFGHIJ" becomes "ABCDEFGH"; an id of eight characters or fewer stays whole.
            const QString title = deviceId.left(8);
            m_deviceTitles.insert(deviceId, title);
            return title;
        }
        const std::optional<QString> title = readOnQueue([&] { return local->title(); });
        if (title)
            m_deviceTitles.insert(deviceId, *title);
        return title;
    }

    QMap<QString, VqAnyCodable> references;

private:
    template<class Record>
    void noteRecord(const QString &uid)
    {
        // The set is shared by contacts, categories and tags, so a uid first looked up as one kind
        // is not tried again as another.
        if (uid.isEmpty() || m_looked.contains(uid))
            return;
        // Marked before the lookup, so that a uid without a record or without a JSON form is not
        // tried again for each line that names it.
        m_looked.insert(uid);
        const auto record = vqGetRecordIncludingDeleted<Record>(m_sources.moc.get(), uid);
        if (!record)
            return;
        // Only toJsonRecord() runs on the context's queue; the JSON round trip happens on the
        // calling thread and does not hold the queue up.
        if (auto form = jsonForm(readOnQueue([&] { return record->toJsonRecord(); })))
            references.insert(uid, VqAnyCodable(std::move(*form)));
    }

    const HistorySources &m_sources;
    QSet<QString> m_looked;
    QHash<QString, QString> m_deviceTitles;
};

// The entries and references of one transaction file, or nothing when it was left out.
void gatherTransaction(const QString &uid, const HistoryTransactionRef &ref,
                       const HistorySources &sources, Gathering &gathering,
                       QList<SyncHistoryTransaction> &entries)
{
    // This must come before the path is built, because the client id becomes part of it. Number 0
    // is accepted.
    if (!vqIsUid(ref.clientId) || ref.index < 0) {
        vqLog().warning(QStringLiteral("#history Skipping forged transaction entry ")
                        + refText(ref));
        return;
    }
    const std::optional<QStringList> path = vqNumberedFilePath(
        QStringLiteral("transactions"), ref.clientId, ref.index, sources.storage->fileExtension());
    if (!path)
        return;
    SyncTransactionDescription description;
    try {
        const std::optional<QByteArray> data = sources.storage->read(*path);
        if (!data) {
            vqLog().warning(QStringLiteral("#history Could not read transaction ") + refText(ref));
            return;
        }
        // Lenient parsing can return a description with lines skipped. The check below only logs
        // their number; the lines that were read are still used.
        description = transactionParse(*data, SyncTransactionParsing::lenient);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("#history Error reading transaction ") + refText(ref)
                        + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return;
    }
    if (!description.isIntact())
        vqLog().warning(QStringLiteral("#history Damaged transaction ") + refText(ref)
                        + QStringLiteral(": ") + QString::number(description.skippedLines)
                        + QStringLiteral(" lines left out"));
    // A separate pass before any output: one line that is not a map drops the whole file, and
    // neither entries nor references of it have been added by then.
    for (const QVariant &line : std::as_const(description.lines)) {
        if (line.typeId() != QMetaType::QVariantMap)
            return;
    }
    for (const QVariant &value : std::as_const(description.lines)) {
        const QVariantMap line = value.toMap();
        const QVariant id = line.value(QStringLiteral("_id"));
        // A line is a change of this document only if its "_id" is the uid and it has a "_v" key,
        // whatever the value. {"_id": uid, "_v": 3} gives an entry; the same line without "_v"
        // only adds references.
        if (id.typeId() == QMetaType::QString && id.toString() == uid
            && line.contains(QStringLiteral("_v"))) {
            SyncHistoryTransaction entry;
            // The device id is returned by value because the iterator points into the locked
            // status. No device map or an unknown client leaves `did` empty, and the entry is
            // still made.
            entry.did = sources.sync->statusStorage().withLock(
                [&](const SyncStatus &status) -> std::optional<QString> {
                    if (!status.clientToDeviceId)
                        return std::nullopt;
                    const auto found = status.clientToDeviceId->constFind(ref.clientId);
                    if (found == status.clientToDeviceId->cend())
                        return std::nullopt;
                    return *found;
                });
            // Runs after the status lock is released, since the name lookup may wait for the
            // context's queue.
            if (entry.did)
                entry.didTitle = gathering.deviceTitle(*entry.did);
            try {
                // Exact decimals of the file become the JSON numbers the page reads.
                entry.change = VqAnyCodable::decode(value);
            } catch (const std::exception &) {
                // Skips the entry and also the reference collection for this line.
                continue;
            }
            // Client and number come from the status ref, time and version from the file's header,
            // so entries of one file share all four.
            entry.cid = ref.clientId;
            entry.idx = ref.index;
            entry.ts = description.header.t;
            entry.v = description.header.v;
            entries.append(std::move(entry));
        }
        // Also reached for lines about other records, so the references can hold more than this
        // document's own changes name.
        gathering.noteReferences(line);
    }
}

} // namespace

SyncHistoryInfo loadRawHistory(const QString &uid, const HistorySources &sources)
{
    SyncHistoryInfo info;
    // Set before the check below, so that even the early answer carries the id.
    info.id = uid;
    if (!sources.sync || !sources.storage || !sources.moc) {
        vqLog().warning(QStringLiteral("#history No sync manager or storage available"));
        return info;
    }
    // Only the document's references leave the lock, not a copy of the whole status.
    const QList<HistoryTransactionRef> refs = sources.sync->statusStorage().withLock(
        [&](const SyncStatus &status) { return transactionRefs(status, uid); });

    // Shared by all refs; entries are appended in the order of the refs and are not sorted by
    // time.
    Gathering gathering(sources);
    for (const HistoryTransactionRef &ref : refs)
        gatherTransaction(uid, ref, sources, gathering, info.transactions);
    // Moved out only after the last file. From here on `gathering` serves just for its queue
    // helper.
    info.references = std::move(gathering.references);

    // Without a record or a JSON form, `current` keeps its default while the gathered entries stay
    // in the answer.
    if (const auto document = vqGetRecord<DocumentSchema>(sources.moc.get(), uid)) {
        if (const auto form
            = jsonForm(gathering.readOnQueue([&] { return document->toJsonRecord(); }))) {
            QMap<QString, VqAnyCodable> current;
            const QVariantMap object = form->toMap();
            for (auto it = object.cbegin(); it != object.cend(); ++it)
                current.insert(it.key(), VqAnyCodable(it.value()));
            info.current = std::move(current);
        }
    }

    const auto settings = vqGetRecordIncludingDeleted<SettingsSchema>(
        sources.moc.get(), SettingsSchema::singletonUid.toString());
    if (settings) {
        // The returned value is ignored; it is there because readOnQueue needs a result to store.
        gathering.readOnQueue([&] {
            info.defaultCurrency = settings->sCurrency();
            // Mode 0 means off; any other value, such as 1 or 2, counts as on.
            info.isRevisionSafety = settings->sRevisionSafetyMode() != 0;
            return true;
        });
    } else {
        // The currency is left at its default here.
        info.isRevisionSafety = false;
    }
    return info;
}

SyncHistoryInfo loadRawHistory(const QString &uid, const std::shared_ptr<QKFolvaraLibrary> &library)
{
    HistorySources sources;
    // HistorySources carries raw pointers for these two, so the local shared pointers must live
    // until the inner call returns. A null library leaves everything null and leads to the early
    // answer there.
    std::shared_ptr<VqSyncManager> sync;
    std::shared_ptr<VqStorage> storage;
    if (library) {
        sync = library->syncManager();
        storage = library->storage();
        sources.moc = library->mainContext();
    }
    sources.sync = sync.get();
    sources.storage = storage.get();
    return loadRawHistory(uid, sources);
}
