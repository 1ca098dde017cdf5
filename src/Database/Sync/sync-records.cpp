/*
 * Converts the sync records between their C++ structs and JSON objects, and keeps the status
 * record's transaction history up to date. Each reader goes through small strict helpers that
 * throw on a missing required member or a wrong type, so a caller gets a complete record or an
 * exception, not a partly filled one. The writers mirror the readers: an unset optional is left
 * out of the object and a missing one is read back as unset. Nested maps are built by passing an
 * element converter to mapOf() for reading or mapJson() for writing. The status reader for raw
 * text first tries a faster path for the history and otherwise decodes the whole text.
 */
#include "Database/Sync/sync-records.h"

#include "Database/Sync/status-history-reader.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-value.h"

#include <algorithm>

namespace {

// The member's value; nothing when an optional member is missing or null. A missing required
// member is left to the typed readers, which throw keyNotFound.
std::optional<QVariant> optionalMember(const QVariantMap &object, const QString &key)
{
    // constFind() separates an absent key from a stored null, and both give nothing here. A value
    // of the wrong type is still returned, so the caller's type check can reject it.
    const auto found = object.constFind(key);
    if (found == object.cend() || vqJSONKindOf(*found) == VqJSONKind::null)
        return std::nullopt;
    return *found;
}

// Unlike optionalMember(), a null that is present is returned as it is; asObject() and asArray()
// then refuse it as a type mismatch.
QVariant requiredMember(const QVariantMap &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.cend())
        throw VqJSONError(VqJSONError::Code::keyNotFound,
                          QStringLiteral("No value for the key ") + key, -1, {key});
    return *found;
}

// The exact type is checked first because QVariant::toMap() gives an empty map for a value it
// can't convert, which would turn damaged input into a record that merely looks empty.
QVariantMap asObject(const QString &key, const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        vqThrowJSONTypeMismatch(key, value);
    return value.toMap();
}

// Strict for the same reason as asObject(): toList() alone would give an empty list for a number
// or a boolean.
QVariantList asArray(const QString &key, const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        vqThrowJSONTypeMismatch(key, value);
    return value.toList();
}

// Gives three results: unset for a missing or null member, otherwise true or false. The kind is
// checked because toBool() also converts numbers and text, so 1 or "yes" would pass as true.
std::optional<bool> optionalBool(const QVariantMap &object, const QString &key)
{
    const std::optional<QVariant> value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    if (vqJSONKindOf(*value) != VqJSONKind::boolean)
        vqThrowJSONTypeMismatch(key, *value);
    return value->toBool();
}

// A JSON object whose every value is read by `read(value, entryKey)`, which throws for a
// value of the wrong type. The entries come in key order, so each is added at the end.
template<class T, class Read>
QMap<QString, T> mapOf(const QString &key, const QVariant &value, Read &&read)
{
    const QVariantMap object = asObject(key, value);
    QMap<QString, T> result;
    // The reader gets the entry's own key, not the outer one, so a type error names the entry that
    // failed. One bad entry throws and the whole map is dropped.
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        result.insert(result.cend(), it.key(), read(it.value(), it.key()));
    return result;
}

QString textEntry(const QVariant &value, const QString &key)
{
    return vqJSONTextValue(key, value);
}

qint64 integerEntry(const QVariant &value, const QString &key)
{
    return vqJSONIntegerValue(key, value);
}

// Takes the value before the key, as mapOf() expects of its readers. The order and any repeats in
// the array are kept, and an error in an element is reported under the key of the list.
QList<qint64> integerList(const QVariant &value, const QString &key)
{
    const QVariantList elements = asArray(key, value);
    QList<qint64> result;
    result.reserve(elements.size());
    for (const QVariant &element : elements)
        result.append(integerEntry(element, key));
    return result;
}

QMap<QString, VqAnyCodable> anyMap(const QString &key, const QVariant &value)
{
    QMap<QString, VqAnyCodable> result;
    const QVariantMap object = asObject(key, value);
    // The decoder is given the path to each value, for example {"change", "title"} for the member
    // "title" of "change", so that an error can be placed inside the nested data.
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        result.insert(it.key(), VqAnyCodable::decode(it.value(), {key, it.key()}));
    return result;
}

// The counterpart of mapOf(): `json` turns each value into its JSON form. QMap iterates in key
// order, so the end is the right insertion hint for each entry.
template<class T, class Json>
QVariantMap mapJson(const QMap<QString, T> &map, Json &&json)
{
    QVariantMap object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(object.cend(), it.key(), json(it.value()));
    return object;
}

QVariant anyJson(const VqAnyCodable &value)
{
    return value.encode();
}

QVariantList integerListJson(const QList<qint64> &numbers)
{
    QVariantList list;
    for (qint64 number : numbers)
        list.append(number);
    return list;
}

// Leaves the key out for an unset value instead of writing null. A value that is set but empty,
// such as an empty text, is still written.
template<class T>
void insertIfPresent(QVariantMap &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, QVariant::fromValue(*value));
}

// A map that is set but empty is written as an empty object, so after reading it is still set and
// differs from one that was never there.
template<class T, class Json>
void insertMapIfPresent(QVariantMap &object, const QString &key,
                        const std::optional<QMap<QString, T>> &map, Json &&json)
{
    if (map)
        object.insert(key, mapJson(*map, json));
}

// Wraps the text in a QVariant; a named function so that it can be handed to mapJson() as the
// converter, like integerJson() below.
QVariant textJson(const QString &text)
{
    return text;
}

QVariant integerJson(qint64 number)
{
    return number;
}

} // namespace

QVariantMap pendingChangeDataJson(const PendingChangeData &change)
{
    QVariantMap object {{QStringLiteral("uid"), change.uid},
                        {QStringLiteral("change"), mapJson(change.change, anyJson)},
                        {QStringLiteral("vtRemote"), change.vtRemote},
                        {QStringLiteral("transactionTimestamp"), change.transactionTimestamp},
                        {QStringLiteral("remoteClientId"), change.remoteClientId}};
    // The one member that may be absent; the five above are written even when they are empty or
    // zero.
    insertIfPresent(object, QStringLiteral("transactionIndex"), change.transactionIndex);
    return object;
}

// Members are read in the order written, as a braced initializer guarantees, so with several bad
// members the first one listed decides which error is thrown. The designators must also follow the
// order of the struct's fields.
PendingChangeData pendingChangeDataFromJson(const QVariantMap &object)
{
    const QString changeKey = QStringLiteral("change");
    return {.uid = vqJSONRequiredText(object, QStringLiteral("uid")),
            .change = anyMap(changeKey, requiredMember(object, changeKey)),
            .vtRemote = vqJSONRequiredInteger(object, QStringLiteral("vtRemote")),
            .transactionTimestamp
            = vqJSONRequiredInteger(object, QStringLiteral("transactionTimestamp")),
            .remoteClientId = vqJSONRequiredText(object, QStringLiteral("remoteClientId")),
            .transactionIndex = vqJSONOptionalInteger(object, QStringLiteral("transactionIndex"))};
}

// Writes the required members first and then adds the optional ones that are set. The order of
// insertion doesn't show in the result, since QVariantMap sorts by key.
QVariantMap syncStatusJson(const SyncStatus &status)
{
    QVariantMap object {
        {QStringLiteral("apiVersion"), status.apiVersion},
        {QStringLiteral("databaseVersion"), status.databaseVersion},
        {QStringLiteral("lastSync"), status.lastSync},
        {QStringLiteral("libraryUrl"), status.libraryUrl},
        {QStringLiteral("localAssetIndex"), status.localAssetIndex},
        {QStringLiteral("localClientId"), status.localClientId},
        {QStringLiteral("localIndex"), status.localIndex},
        {QStringLiteral("pendingChanges"),
         mapJson(status.pendingChanges,
                 [](const QList<PendingChangeData> &changes) {
                     // Each record uid maps to an array of changes, whose order is kept because it
                     // is a list and not a map.
                     QVariantList list;
                     for (const PendingChangeData &change : changes)
                         list.append(pendingChangeDataJson(change));
                     return list;
                 })},
        {QStringLiteral("remoteClientIndex"), mapJson(status.remoteClientIndex, integerJson)}};
    insertMapIfPresent(object, QStringLiteral("clientToDeviceId"), status.clientToDeviceId,
                       textJson);
    // Two maps deep: record uid, then client id, then the transaction numbers, for example {"u1":
    // {"c1": [4, 5]}}. The outer mapJson() calls the lambda per record, and the inner one writes
    // the clients.
    insertMapIfPresent(object, QStringLiteral("entryTransactionHistory"),
                       status.entryTransactionHistory,
                       [](const QMap<QString, QList<qint64>> &perClient) {
                           return mapJson(perClient, integerListJson);
                       });
    insertIfPresent(object, QStringLiteral("initialSyncComplete"), status.initialSyncComplete);
    insertIfPresent(object, QStringLiteral("localPreviousHash"), status.localPreviousHash);
    insertMapIfPresent(object, QStringLiteral("remoteClientHash"), status.remoteClientHash,
                       textJson);
    insertMapIfPresent(object, QStringLiteral("skippedTransactions"), status.skippedTransactions,
                       integerListJson);
    // Handled by hand because this is a list of structs, which the map helpers don't cover. A list
    // that is set but empty is still written as an empty array.
    if (status.unwrittenTransactions) {
        QVariantList list;
        for (const SyncUnwrittenTransaction &transaction : *status.unwrittenTransactions)
            list.append(syncUnwrittenTransactionJson(transaction));
        object.insert(QStringLiteral("unwrittenTransactions"), list);
    }
    return object;
}

// The changes are passed through as the variant list they are held in, with no conversion of the
// elements.
QVariantMap syncUnwrittenTransactionJson(const SyncUnwrittenTransaction &transaction)
{
    return {{QStringLiteral("changes"), transaction.changes},
            {QStringLiteral("timestamp"), transaction.timestamp}};
}

SyncUnwrittenTransaction syncUnwrittenTransactionFromJson(const QVariantMap &object)
{
    const QString changesKey = QStringLiteral("changes");
    // Checks that the member is an array but not what its elements are; whoever uses the changes
    // has to check them.
    return {.changes = asArray(changesKey, requiredMember(object, changesKey)),
            .timestamp = vqJSONRequiredInteger(object, QStringLiteral("timestamp"))};
}

// The nested optional members are read into locals first and the rest inside the returned
// initializer. A damaged optional member therefore throws too; being optional excuses absence or
// null, not a wrong type.
SyncStatus syncStatusFromJson(const QVariantMap &object)
{
    // Captures `object` by reference and is used for both maps from client id to text; a missing
    // map stays unset instead of becoming empty.
    const auto optionalTextMap = [&](const QString &key) -> std::optional<QMap<QString, QString>> {
        const std::optional<QVariant> value = optionalMember(object, key);
        if (!value)
            return std::nullopt;
        return mapOf<QString>(key, *value, textEntry);
    };
    const QString historyKey = QStringLiteral("entryTransactionHistory");
    std::optional<QMap<QString, QMap<QString, QList<qint64>>>> history;
    if (const std::optional<QVariant> value = optionalMember(object, historyKey)) {
        // The outer mapOf() hands over each record's uid as the key, and the inner one uses it for
        // its own check. If a record's clients aren't an object, the error names that uid and not
        // "entryTransactionHistory".
        history = mapOf<QMap<QString, QList<qint64>>>(
            historyKey, *value, [](const QVariant &clients, const QString &uid) {
                return mapOf<QList<qint64>>(uid, clients, integerList);
            });
    }
    const QString skippedKey = QStringLiteral("skippedTransactions");
    std::optional<QMap<QString, QList<qint64>>> skipped;
    if (const std::optional<QVariant> value = optionalMember(object, skippedKey)) {
        skipped = mapOf<QList<qint64>>(skippedKey, *value, integerList);
    }
    const QString unwrittenKey = QStringLiteral("unwrittenTransactions");
    std::optional<QList<SyncUnwrittenTransaction>> unwritten;
    if (const std::optional<QVariant> value = optionalMember(object, unwrittenKey)) {
        // Set before the loop so that an empty array gives a list that is set and empty, not an
        // unset one.
        unwritten.emplace();
        for (const QVariant &element : asArray(unwrittenKey, *value))
            unwritten->append(syncUnwrittenTransactionFromJson(asObject(unwrittenKey, element)));
    }
    const QString pendingKey = QStringLiteral("pendingChanges");
    const QString indexKey = QStringLiteral("remoteClientIndex");
    return {.apiVersion = vqJSONRequiredInteger(object, QStringLiteral("apiVersion")),
            .clientToDeviceId = optionalTextMap(QStringLiteral("clientToDeviceId")),
            .databaseVersion = vqJSONRequiredInteger(object, QStringLiteral("databaseVersion")),
            .entryTransactionHistory = std::move(history),
            .initialSyncComplete = optionalBool(object, QStringLiteral("initialSyncComplete")),
            .lastSync = vqJSONRequiredInteger(object, QStringLiteral("lastSync")),
            .libraryUrl = vqJSONRequiredText(object, QStringLiteral("libraryUrl")),
            .localAssetIndex = vqJSONRequiredInteger(object, QStringLiteral("localAssetIndex")),
            .localClientId = vqJSONRequiredText(object, QStringLiteral("localClientId")),
            .localIndex = vqJSONRequiredInteger(object, QStringLiteral("localIndex")),
            .localPreviousHash = vqJSONOptionalText(object, QStringLiteral("localPreviousHash")),
            .pendingChanges = mapOf<QList<PendingChangeData>>(
                pendingKey, requiredMember(object, pendingKey),
                [](const QVariant &changes, const QString &uid) {
                    // Here the key is the record's uid, so a list or a change of the wrong type is
                    // reported under that record.
                    QList<PendingChangeData> list;
                    for (const QVariant &change : asArray(uid, changes))
                        list.append(pendingChangeDataFromJson(asObject(uid, change)));
                    return list;
                }),
            .remoteClientHash = optionalTextMap(QStringLiteral("remoteClientHash")),
            .remoteClientIndex
            = mapOf<qint64>(indexKey, requiredMember(object, indexKey), integerEntry),
            .skippedTransactions = std::move(skipped),
            .unwrittenTransactions = std::move(unwritten)};
}

QVariantMap syncTransactionHeaderJson(const SyncTransactionHeader &header)
{
    QVariantMap object {{QStringLiteral("c"), header.c},
                        {QStringLiteral("s"), header.s},
                        {QStringLiteral("t"), header.t},
                        {QStringLiteral("v"), header.v}};
    // These two are left out when unset, and the reader accepts their absence; the four above are
    // required on reading, so they are written unconditionally.
    insertIfPresent(object, QStringLiteral("did"), header.did);
    insertIfPresent(object, QStringLiteral("p"), header.p);
    return object;
}

SyncTransactionHeader syncTransactionHeaderFromJson(const QVariantMap &object)
{
    return {.c = vqJSONRequiredText(object, QStringLiteral("c")),
            .did = vqJSONOptionalText(object, QStringLiteral("did")),
            .p = vqJSONOptionalText(object, QStringLiteral("p")),
            .s = vqJSONRequiredInteger(object, QStringLiteral("s")),
            .t = vqJSONRequiredInteger(object, QStringLiteral("t")),
            .v = vqJSONRequiredInteger(object, QStringLiteral("v"))};
}

QVariantMap syncHistoryTransactionJson(const SyncHistoryTransaction &transaction)
{
    // The change can hold any JSON value, so it goes through its own encode() where the other
    // members are stored directly.
    QVariantMap object {{QStringLiteral("change"), transaction.change.encode()},
                        {QStringLiteral("cid"), transaction.cid},
                        {QStringLiteral("idx"), transaction.idx},
                        {QStringLiteral("ts"), transaction.ts},
                        {QStringLiteral("v"), transaction.v}};
    insertIfPresent(object, QStringLiteral("did"), transaction.did);
    insertIfPresent(object, QStringLiteral("didTitle"), transaction.didTitle);
    return object;
}

SyncHistoryTransaction syncHistoryTransactionFromJson(const QVariantMap &object)
{
    const QString changeKey = QStringLiteral("change");
    // requiredMember() insists that the key exists but lets a null through, so a null change
    // reaches the decoder instead of being taken for a missing one.
    return {.change = VqAnyCodable::decode(requiredMember(object, changeKey), {changeKey}),
            .cid = vqJSONRequiredText(object, QStringLiteral("cid")),
            .did = vqJSONOptionalText(object, QStringLiteral("did")),
            .didTitle = vqJSONOptionalText(object, QStringLiteral("didTitle")),
            .idx = vqJSONRequiredInteger(object, QStringLiteral("idx")),
            .ts = vqJSONRequiredInteger(object, QStringLiteral("ts")),
            .v = vqJSONRequiredInteger(object, QStringLiteral("v"))};
}

QVariantMap syncHistoryInfoJson(const SyncHistoryInfo &info)
{
    // The array is built first because the object's initializer copies it; entries appended
    // afterwards would not reach the object.
    QVariantList transactions;
    for (const SyncHistoryTransaction &transaction : info.transactions)
        transactions.append(syncHistoryTransactionJson(transaction));
    QVariantMap object {{QStringLiteral("_id"), info.id},
                        {QStringLiteral("transactions"), transactions}};
    insertMapIfPresent(object, QStringLiteral("current"), info.current, anyJson);
    insertIfPresent(object, QStringLiteral("defaultCurrency"), info.defaultCurrency);
    insertIfPresent(object, QStringLiteral("isRevisionSafety"), info.isRevisionSafety);
    insertMapIfPresent(object, QStringLiteral("references"), info.references, anyJson);
    return object;
}

SyncHistoryInfo syncHistoryInfoFromJson(const QVariantMap &object)
{
    // The same missing-or-null rule as in syncStatusFromJson(), but the values may be of any JSON
    // type, so anyMap() reads them.
    const auto optionalAnyMap
        = [&](const QString &key) -> std::optional<QMap<QString, VqAnyCodable>> {
        const std::optional<QVariant> value = optionalMember(object, key);
        if (!value)
            return std::nullopt;
        return anyMap(key, *value);
    };
    const QString transactionsKey = QStringLiteral("transactions");
    // Each entry must be an object that reads completely. A single bad transaction throws out of
    // the loop, and no shortened history is returned.
    QList<SyncHistoryTransaction> transactions;
    for (const QVariant &transaction :
         asArray(transactionsKey, requiredMember(object, transactionsKey)))
        transactions.append(syncHistoryTransactionFromJson(asObject(transactionsKey, transaction)));
    return {.id = vqJSONRequiredText(object, QStringLiteral("_id")),
            .current = optionalAnyMap(QStringLiteral("current")),
            .defaultCurrency = vqJSONOptionalText(object, QStringLiteral("defaultCurrency")),
            .isRevisionSafety = optionalBool(object, QStringLiteral("isRevisionSafety")),
            .references = optionalAnyMap(QStringLiteral("references")),
            .transactions = std::move(transactions)};
}

SyncStatus syncStatusFromData(QByteArrayView json)
{
    // The history is most of the file: read straight from the text when it is in the written
    // form, and the rest the general way.
    if (std::optional<StatusHistorySplit> split = splitStatusHistory(json)) {
        // `rest` is a JSON object of its own and goes through the same checks as a full status.
        // The history field is then overwritten with the split result, so whatever the general
        // reader left there doesn't count.
        SyncStatus status = syncStatusFromJson(vqJSONDecodeObject(split->rest));
        status.entryTransactionHistory = std::move(split->history);
        return status;
    }
    // Without a split the whole text is decoded, history included, so text in another layout takes
    // the slower way instead of being refused.
    return syncStatusFromJson(vqJSONDecodeObject(json));
}

SyncTransactionHeader syncTransactionHeaderFromData(QByteArrayView json)
{
    return syncTransactionHeaderFromJson(vqJSONDecodeObject(json));
}

// Pairs each schema name with its short kind name. It is a list rather than a map, so callers see
// the pairs in the order written here. The list is built once, on the first call, and the returned
// reference stays valid until the program's static objects are destroyed.
const QList<std::pair<QString, QString>> &syncRecordKinds()
{
    static const QList<std::pair<QString, QString>> kinds {
        {QStringLiteral("CategorySchema"), QStringLiteral("category")},
        {QStringLiteral("DocumentSchema"), QStringLiteral("doc")},
        {QStringLiteral("DocumentTypeSchema"), QStringLiteral("doctype")},
        {QStringLiteral("ContactSchema"), QStringLiteral("contact")},
        {QStringLiteral("SourceSchema"), QStringLiteral("source")},
        {QStringLiteral("LocalSchema"), QStringLiteral("local")},
        {QStringLiteral("TagSchema"), QStringLiteral("tag")},
        {QStringLiteral("SettingsSchema"), QStringLiteral("settings")}};
    return kinds;
}

namespace {
// Adds the number once and creates the client's list if there is none. Numbers stay in order of
// arrival and are not sorted: with [3, 5], adding 5 changes nothing and adding 4 gives [3, 5, 4].
// The search runs through the whole list, so the cost grows with its length.
void noteNumber(QMap<QString, QList<qint64>> &clients, const QString &clientId, qint64 index)
{
    QList<qint64> &numbers = clients[clientId];
    if (!numbers.contains(index))
        numbers.append(index);
}
} // namespace

// Creates the history, the record's entry and the client's list as needed, so it can be called on
// a status that has none of them. Repeating a call with the same arguments changes nothing.
void SyncStatus::addTransaction(const QString &uid, const QString &clientId, qint64 index)
{
    if (!entryTransactionHistory)
        entryTransactionHistory.emplace();
    noteNumber((*entryTransactionHistory)[uid], clientId, index);
}

// Gives the same history as calling addTransaction() for each uid, but walks the sorted map once
// instead of searching from the top for each record. The uids are taken by value because they are
// sorted in place.
void SyncStatus::addTransactions(QStringList uids, const QString &clientId, qint64 index)
{
    // An empty list must leave an unset history unset, and front() below needs at least one
    // element.
    if (uids.isEmpty())
        return;
    if (!entryTransactionHistory)
        entryTransactionHistory.emplace();
    auto &history = *entryTransactionHistory;
    history.detach(); // the iterators below stay valid
    // With the uids in ascending order `place` never has to move backwards. A repeated uid finds
    // `place` already on its entry, and noteNumber() ignores the second number.
    std::sort(uids.begin(), uids.end());
    auto place = history.lowerBound(uids.front());
    for (const QString &uid : std::as_const(uids)) {
        // Records of one transaction mostly lie close together; a far one is looked up.
        constexpr int nearSteps = 8;
        // Moves forward to the first key that is not less than the uid. An entry up to eight
        // places ahead is reached by stepping; if the key is still smaller after eight steps, one
        // logarithmic search replaces the rest of the walk.
        for (int step = 0; place != history.end() && place.key() < uid; ++step) {
            if (step == nearSteps) {
                place = history.lowerBound(uid);
                break;
            }
            ++place;
        }
        // No entry has this uid, and `place` is where it belongs, so it serves as the insertion
        // hint. With keys a and d and uids b and d, the search stops at d, b is inserted before it
        // and `place` becomes b; the next round steps once to d and finds a match.
        if (place == history.end() || place.key() != uid)
            place = history.insert(place, uid, {});
        // value() refers to the entry inside the map, so the number lands in the history itself
        // and not in a copy.
        noteNumber(place.value(), clientId, index);
    }
}
