// The record caches of a sync round.
#include "Database/Schema/base-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/LoggingCommon/logger.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

std::shared_ptr<BaseSchema> VqSyncManager::cachedEntity(const QString &uid,
                                                        platform::ManagedObjectContext &moc)
{
    if (const auto found = m_entityCache.constFind(uid); found != m_entityCache.constEnd())
        return found->record;
    if (freshBuild())
        return nullptr;
    std::shared_ptr<BaseSchema> record = vqGetRecordIncludingDeleted<BaseSchema>(&moc, uid);
    if (record)
        m_entityCache.insert(uid, {record});
    return record;
}

void VqSyncManager::cacheEntity(const QString &uid, const std::shared_ptr<BaseSchema> &record)
{
    m_entityCache[uid].record = record;
}

void VqSyncManager::resetEntityCaches()
{
    m_entityCache.clear();
    m_fieldPlans.clear();
    m_existingUidsCache.reset();
}

void VqSyncManager::releaseEntityCaches()
{
    auto records = std::make_shared<QHash<QString, CachedEntity>>();
    records->swap(m_entityCache);
    resetEntityCaches();
    m_releaseQueue.addOperation([records] { records->clear(); });
}

namespace {

// From this many histories on, a round makes their bytes on several threads; below it the
// threads would cost more than they save.
constexpr std::size_t parallelHistoryMinimum = 1000;
constexpr unsigned maximumHistoryThreads = 4;

struct UnwrittenHistory
{
    QString uid;
    BaseSchema *record;
    SyncFieldVersions history;
    // The bytes setSyncHistory stores for the history; nothing where it would warn or throw,
    // which it then does itself on the round's thread.
    std::optional<QByteArray> data {};
};

void makeHistoryBytes(std::vector<UnwrittenHistory> &histories, std::size_t begin, std::size_t end)
{
    for (std::size_t index = begin; index < end; ++index) {
        UnwrittenHistory &entry = histories[index];
        try {
            entry.data = entry.history.jsonData();
        } catch (const std::exception &) {
            entry.data.reset();
        }
    }
}

// Each thread fills its own slice of the list and only reads the histories, whose field
// versions are shared with the caches but not changed while this runs. A thread that cannot be
// started leaves its slice to the calling thread.
void makeHistoryBytesInParallel(std::vector<UnwrittenHistory> &histories)
{
    const unsigned threadCount = histories.size() < parallelHistoryMinimum
        ? 1
        : std::clamp(std::thread::hardware_concurrency(), 1U, maximumHistoryThreads);
    const std::size_t slice = (histories.size() + threadCount - 1) / threadCount;
    std::vector<std::thread> threads;
    std::vector<std::pair<std::size_t, std::size_t>> leftToCaller;
    for (unsigned index = 1; index < threadCount; ++index) {
        const std::size_t begin = std::min(histories.size(), index * slice);
        const std::size_t end = std::min(histories.size(), begin + slice);
        try {
            threads.emplace_back(makeHistoryBytes, std::ref(histories), begin, end);
        } catch (const std::system_error &) {
            leftToCaller.emplace_back(begin, end);
        }
    }
    makeHistoryBytes(histories, 0, std::min(histories.size(), slice));
    for (const auto &[begin, end] : leftToCaller)
        makeHistoryBytes(histories, begin, end);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

void VqSyncManager::writeUnwrittenHistories()
{
    if (!freshBuild())
        return;
    std::vector<UnwrittenHistory> histories;
    histories.reserve(static_cast<std::size_t>(m_entityCache.size()));
    for (auto record = m_entityCache.begin(); record != m_entityCache.end(); ++record) {
        std::optional<SyncEntryHistory> &entry = record->history;
        if (entry) {
            // From here on the versions count for every kind of work; a copy shares the
            // field versions.
            m_historyCache.store(record.key(), *entry);
        } else {
            entry = m_historyCache.cached(record.key());
            if (!entry)
                continue;
        }
        histories.push_back({record.key(), record->record.get(), entry->history});
    }
    makeHistoryBytesInParallel(histories);
    // The records are set here, on the round's thread, in the order of the list.
    for (UnwrittenHistory &entry : histories) {
        try {
            if (entry.data)
                entry.record->vqSetPrimitiveValue(QVariant(std::move(*entry.data)),
                                                  BaseSchema::Keys::syncHistory_);
            else
                entry.record->setSyncHistory(entry.history.toMap());
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#sync #read History of %1 not written: %2")
                                .arg(entry.uid, QString::fromUtf8(error.what())));
        }
    }
}

bool VqSyncManager::uidExistsInDatabase(const QString &uid, platform::ManagedObjectContext &moc)
{
    if (!m_existingUidsCache) {
        m_existingUidsCache = loadExistingUids(moc);
        vqLog().info(QStringLiteral("#sync #read Loaded %1 existing UIDs for duplicate check")
                         .arg(m_existingUidsCache->size()));
    }
    return m_existingUidsCache->contains(uid);
}

QSet<QString> VqSyncManager::loadExistingUids(platform::ManagedObjectContext &moc)
{
    QSet<QString> uids;
    moc.performAndWait([&] {
        platform::FetchRequest request(BaseSchema::entityName.toString());
        request.setResultType(platform::FetchRequest::ResultType::dictionary);
        request.setPropertiesToFetch({QStringLiteral("uid")});
        platform::FetchResult result;
        try {
            result = moc.execute(request);
        } catch (const std::exception &) {
            return;
        }
        for (const QVariantMap &row : result.dictionaries) {
            const QVariant uid = row.value(QStringLiteral("uid"));
            if (uid.typeId() == QMetaType::QString)
                uids.insert(uid.toString());
        }
    });
    return uids;
}
