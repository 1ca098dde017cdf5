/*
 * Converts a transaction ref to and from its JSON object, hashes it for use as a key, and flattens
 * the status's nested map for one record into a plain list of refs.
 */
#include "Web/Vue/History/history-transaction-ref.h"

#include "Database/Sync/sync-records.h"
#include "Libs/Extensions/json-decode.h"

QVariantMap HistoryTransactionRef::toJson() const
{
    return {{QStringLiteral("clientId"), clientId}, {QStringLiteral("index"), index}};
}

HistoryTransactionRef HistoryTransactionRef::fromJson(const QVariantMap &object)
{
    return {vqJSONRequiredText(object, QStringLiteral("clientId")),
            vqJSONRequiredInteger(object, QStringLiteral("index"))};
}

// Hashes the same two fields that operator== compares, so equal refs get equal hashes, as QHash
// and QSet require.
size_t qHash(const HistoryTransactionRef &ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.clientId, ref.index);
}

QList<HistoryTransactionRef> transactionRefs(const SyncStatus &status, const QString &uid)
{
    QList<HistoryTransactionRef> refs;
    if (!status.entryTransactionHistory)
        return refs;
    const auto entry = status.entryTransactionHistory->constFind(uid);
    if (entry == status.entryTransactionHistory->cend())
        return refs;
    // {A: [1, 4], B: [2]} becomes A.1, A.4, B.2; repeated numbers are kept.
    for (auto client = entry->cbegin(); client != entry->cend(); ++client) {
        for (const qint64 index : client.value())
            refs.append({client.key(), index});
    }
    return refs;
}
