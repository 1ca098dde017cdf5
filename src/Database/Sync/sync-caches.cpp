// The record caches of a sync round.
#include "Database/Schema/base-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Libs/LoggingCommon/logger.h"

#include <exception>

std::shared_ptr<BaseSchema> VqSyncManager::cachedEntity(const QString &uid,
                                                        platform::ManagedObjectContext &moc)
{
    if (const auto found = m_entityCache.constFind(uid); found != m_entityCache.constEnd())
        return *found;
    if (freshBuild())
        return nullptr;
    std::shared_ptr<BaseSchema> record = vqGetRecordIncludingDeleted<BaseSchema>(&moc, uid);
    if (record)
        m_entityCache.insert(uid, record);
    return record;
}

void VqSyncManager::cacheEntity(const QString &uid, const std::shared_ptr<BaseSchema> &record)
{
    m_entityCache.insert(uid, record);
}

void VqSyncManager::resetEntityCaches()
{
    m_entityCache.clear();
    m_unwrittenHistories.clear();
    m_existingUidsCache.reset();
}

void VqSyncManager::writeUnwrittenHistories()
{
    for (auto record = m_unwrittenHistories.cbegin(); record != m_unwrittenHistories.cend();
         ++record) {
        // A copy of the entry shares its history map: nothing is copied.
        if (const std::optional<SyncEntryHistory> entry = m_historyCache.cached(record.key())) {
            try {
                (*record)->setSyncHistory(entry->history);
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("#sync #read History of %1 not written: %2")
                                    .arg(record.key(), QString::fromUtf8(error.what())));
            }
        }
    }
    m_unwrittenHistories.clear();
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
