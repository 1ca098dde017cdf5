#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariantMap>

struct SyncStatus;

// One transaction file of a library: the client whose chain wrote it (its folder under
// "transactions") and its number in that chain. Its JSON object has the required members
// "clientId" (text) and "index" (integer).
struct HistoryTransactionRef
{
    QString clientId;
    qint64 index = 0;

    bool operator==(const HistoryTransactionRef &) const = default;

    QVariantMap toJson() const;
    // Throws VqJSONError when a member is missing or of another type.
    static HistoryTransactionRef fromJson(const QVariantMap &object);
};

size_t qHash(const HistoryTransactionRef &ref, size_t seed = 0) noexcept;

// The transactions that the status noted for the record `uid`: client by client in the map's
// order, each client's numbers in the order they were noted. Empty without an entry.
QList<HistoryTransactionRef> transactionRefs(const SyncStatus &status, const QString &uid);
