#pragma once

#include "Libs/Extensions/any-codable.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <utility>

// The value records in which sync keeps its durable state and exchanges its data. Each has a
// JSON object form: a required member must be present with its type or decoding the whole
// record throws VqJSONError; an optional member that is missing or null decodes as absent and
// is left out when encoding; integers are whole 64-bit numbers (2.5 fails); unknown members
// are ignored. Times are whole seconds since 1970-01-01 00:00 UTC.

// The format number of the local database; a status with another one makes the next opening
// rebuild the database.
inline constexpr qint64 syncDatabaseVersion = 18;

// One remote change that waits for its record to exist.
struct PendingChangeData
{
    QString uid {};
    QMap<QString, VqAnyCodable> change {}; // the change object as read
    qint64 vtRemote = 0; // its "_v", 0 when it had none
    qint64 transactionTimestamp = 0; // "t" of the carrying transaction
    QString remoteClientId {};
    std::optional<qint64> transactionIndex {};

    bool operator==(const PendingChangeData &) const = default;
};

// Changes of this client that were saved but whose transaction is not stored yet (still
// queued for the writer, or refused by a full disk): kept in the unwritten-changes file while
// the library is open and with the status when it closes, so that the next opening writes them
// first.
struct SyncUnwrittenTransaction
{
    QVariantList changes {}; // the change objects, in the order they are written
    qint64 timestamp = 0; // the transaction's "t"

    bool operator==(const SyncUnwrittenTransaction &) const = default;
};

// The per-machine status of one library location.
struct SyncStatus
{
    qint64 apiVersion = 0;
    std::optional<QMap<QString, QString>> clientToDeviceId {};
    qint64 databaseVersion = syncDatabaseVersion;
    // record uid → client id → the numbers of that client's transactions that changed it
    std::optional<QMap<QString, QMap<QString, QList<qint64>>>> entryTransactionHistory {};
    std::optional<bool> initialSyncComplete {};
    qint64 lastSync = 0;
    QString libraryUrl {};
    qint64 localAssetIndex = 0;
    QString localClientId {};
    qint64 localIndex = 0;
    std::optional<QString> localPreviousHash {};
    QMap<QString, QList<PendingChangeData>> pendingChanges {};
    std::optional<QMap<QString, QString>> remoteClientHash {};
    QMap<QString, qint64> remoteClientIndex {};
    // client id → numbers below its remoteClientIndex that a rebuild read past while they were
    // missing (still on their way from the other machine); each round tries them again
    std::optional<QMap<QString, QList<qint64>>> skippedTransactions {};
    // oldest first; only in a status written while some could not be stored
    std::optional<QList<SyncUnwrittenTransaction>> unwrittenTransactions {};

    // Notes that transaction `index` of the client changed the record, once per number, in the
    // order of noting; the history view loads exactly these. The caller holds the status lock.
    void addTransaction(const QString &uid, const QString &clientId, qint64 index);
    // The same for every record of `uids` (a transaction's): they are visited in key order, so
    // that each finds its place from the one before instead of from the top of the map.
    void addTransactions(QStringList uids, const QString &clientId, qint64 index);

    bool operator==(const SyncStatus &) const = default;
};

// The header line of a transaction file.
struct SyncTransactionHeader
{
    QString c {}; // checksum text of the change-lines bytes
    std::optional<QString> did {}; // device id of the writer
    std::optional<QString> p {}; // checksum text of the previous transaction as stored
    qint64 s = 0; // byte count of the change lines
    qint64 t = 0; // time of writing
    qint64 v = 1; // format version

    bool operator==(const SyncTransactionHeader &) const = default;
};

// One transaction in a document's history, as the history view receives it.
struct SyncHistoryTransaction
{
    VqAnyCodable change {};
    QString cid {};
    std::optional<QString> did {};
    std::optional<QString> didTitle {};
    qint64 idx = 0;
    qint64 ts = 0;
    qint64 v = 0;

    bool operator==(const SyncHistoryTransaction &) const = default;
};

// The history of one document.
struct SyncHistoryInfo
{
    QString id {}; // "_id"
    std::optional<QMap<QString, VqAnyCodable>> current {};
    std::optional<QString> defaultCurrency {};
    std::optional<bool> isRevisionSafety {};
    std::optional<QMap<QString, VqAnyCodable>> references {};
    QList<SyncHistoryTransaction> transactions {};

    bool operator==(const SyncHistoryInfo &) const = default;
};

// JSON objects of the records, for vqJSONEncode and its pretty form. Throws VqJSONError
// (invalidValue) only when a VqAnyCodable holds a value without a JSON form.
QVariantMap pendingChangeDataJson(const PendingChangeData &change);
QVariantMap syncStatusJson(const SyncStatus &status);
QVariantMap syncUnwrittenTransactionJson(const SyncUnwrittenTransaction &transaction);
QVariantMap syncTransactionHeaderJson(const SyncTransactionHeader &header);
QVariantMap syncHistoryTransactionJson(const SyncHistoryTransaction &transaction);
QVariantMap syncHistoryInfoJson(const SyncHistoryInfo &info);

// The records of decoded JSON objects (vqJSONParse). Throw VqJSONError.
PendingChangeData pendingChangeDataFromJson(const QVariantMap &object);
SyncStatus syncStatusFromJson(const QVariantMap &object);
SyncUnwrittenTransaction syncUnwrittenTransactionFromJson(const QVariantMap &object);
SyncTransactionHeader syncTransactionHeaderFromJson(const QVariantMap &object);
SyncHistoryTransaction syncHistoryTransactionFromJson(const QVariantMap &object);
SyncHistoryInfo syncHistoryInfoFromJson(const QVariantMap &object);

// The records of JSON text: vqJSONDecodeObject, then the object form above.
SyncStatus syncStatusFromData(QByteArrayView json);
SyncTransactionHeader syncTransactionHeaderFromData(QByteArrayView json);

// The words that name record kinds in transactions, as (record class, kind) pairs in this
// order: CategorySchema category, DocumentSchema doc, DocumentTypeSchema doctype, ContactSchema
// contact, SourceSchema source, LocalSchema local, TagSchema tag, SettingsSchema settings.
const QList<std::pair<QString, QString>> &syncRecordKinds();
