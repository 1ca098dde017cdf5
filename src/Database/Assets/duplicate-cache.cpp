/*
 * Answers whether content is already held, from a map of size and checksum to uid, with a second
 * map marking which of those entries are only reservations. A lookup that misses writes to both
 * maps. Registering a document's file takes the entry over and drops the mark, while releasing
 * removes an entry that is still marked. The initial fill reads rows on the context's queue and
 * then registers them like any other file. The mutex is not recursive, so no method calls another
 * locking one while holding it.
 */
#include "Database/Assets/duplicate-cache.h"

#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-url.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-context.h"

#include <QList>
#include <exception>

namespace {

// Gives no key for a size below 1 (the URL parser accepts "s=0" and "s=-5") or an empty checksum.
// Without the checksum test, unrelated files of equal size would share one key and pass for
// duplicates.
std::optional<AssetKey> usableKey(const std::optional<AssetInfo> &info)
{
    if (!info || info->size < 1 || info->checksum.isEmpty())
        return std::nullopt;
    return AssetKey {info->size, info->checksum};
}

} // namespace

// Hashes the same two fields that operator== compares, so equal keys always land in the same
// bucket.
size_t qHash(const AssetKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.size, key.checksum);
}

void DuplicateCache::setDuplicate(const std::optional<QString> &assetUrl, const QString &uid)
{
    if (!assetUrl)
        return;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return;
    const std::optional<AssetKey> key = usableKey(info);
    if (!key) {
        vqLog().warning(QStringLiteral("setDuplicate: Invalid asset info for ") + *assetUrl);
        return;
    }
    std::lock_guard guard(m_lock);
    m_cache.insert(*key, uid);
    // With the mark gone, a later releaseReservation() for this content returns early and leaves
    // the document's entry in place.
    m_reserved.remove(*key);
}

void DuplicateCache::updateDuplicate(const QString &uid, const std::optional<QString> &assetUrl,
                                     const std::optional<QString> &previousAssetUrl)
{
    const std::optional<AssetInfo> next = assetInfoFromAssetUrl(assetUrl);
    const std::optional<AssetInfo> previous = assetInfoFromAssetUrl(previousAssetUrl);
    if (!next && !previous)
        return;
    // A URL that changed only in name, type or place keeps its entry, under whichever uid holds
    // it.
    if (next && previous && next->size == previous->size && next->checksum == previous->checksum)
        return;
    const std::optional<AssetKey> removed = usableKey(previous);
    const std::optional<AssetKey> added = usableKey(next);
    std::lock_guard guard(m_lock);
    if (removed) {
        m_cache.remove(*removed);
        m_reserved.remove(*removed);
    }
    if (added) {
        m_cache.insert(*added, uid);
        m_reserved.remove(*added);
    }
}

void DuplicateCache::removeDuplicates(const QString &uid)
{
    std::lock_guard guard(m_lock);
    // The map is keyed by content, so finding a uid means walking all of it. A document can hold
    // two entries, one for its asset and one for its original.
    m_cache.removeIf([&](const auto &entry) { return entry.value() == uid; });
}

std::optional<QString> DuplicateCache::findDuplicate(qint64 size, const QString &checksum)
{
    QString reservation = vqUUID();
    const AssetKey key {size, checksum};
    std::lock_guard guard(m_lock);
    if (const auto found = m_cache.constFind(key); found != m_cache.constEnd())
        return *found;
    // Copied here first, then moved into the second map; in the other order this entry would get a
    // moved-from string. Of two imports of the same 1200 bytes, the first gets nothing and the
    // second gets this reservation's uid.
    m_cache.insert(key, reservation);
    m_reserved.insert(key, std::move(reservation));
    return std::nullopt;
}

std::optional<QString> DuplicateCache::findDuplicate(const QByteArray &data)
{
    vqLog().debug(QStringLiteral("findDuplicate for data with size %1").arg(data.size()));
    const AssetContent content = assetContentForData(data);
    return findDuplicate(content.size, content.checksum);
}

std::optional<QString> DuplicateCache::findDuplicate(const QUrl &fileUrl)
{
    vqLog().debug(QStringLiteral("findDuplicate for file ") + fileUrl.toLocalFile());
    AssetContent content;
    try {
        content = assetContentForFile(fileUrl);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("findDuplicate error ") + QString::fromUtf8(error.what()));
        // To the caller this looks the same as an unknown file, but no key has been reserved.
        return std::nullopt;
    }
    if (content.checksum.isEmpty()) {
        vqLog().warning(QStringLiteral("findDuplicate did not return info for ")
                        + fileUrl.toString());
        return std::nullopt;
    }
    return findDuplicate(content.size, content.checksum);
}

void DuplicateCache::releaseReservation(qint64 size, const QString &checksum)
{
    const AssetKey key {size, checksum};
    std::lock_guard guard(m_lock);
    const auto reserved = m_reserved.constFind(key);
    if (reserved == m_reserved.constEnd())
        return;
    // The entry goes only while it still carries the reservation's own uid. This has to precede
    // the erase below, which invalidates the iterator being read.
    if (m_cache.value(key) == *reserved)
        m_cache.remove(key);
    m_reserved.erase(reserved);
}

void DuplicateCache::duplicatesFillCache(platform::ManagedObjectContext &moc)
{
    QList<Entry> entries;
    moc.performAndWait([&] {
        // Only the three values are needed, read as rows, and only of documents with a file:
        // the others register nothing.
        platform::FetchRequest request(QStringLiteral("DocumentSchema"));
        request.setPredicate(platform::Predicate::fromFormat(
            u"(deleted_ <> TRUE) AND (asset != nil OR assetOriginal != nil)"));
        request.setResultType(platform::FetchRequest::ResultType::values);
        // The rows are read by position below, so this order must match: 0 is the uid, 1 the
        // asset, 2 the original.
        request.setPropertiesToFetch(
            {QStringLiteral("uid"), QStringLiteral("asset"), QStringLiteral("assetOriginal")});
        platform::FetchResult documents;
        try {
            documents = moc.execute(request);
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("Duplicates cache fetch failed: ")
                            + QString::fromUtf8(error.what()));
            // Leaves only the lambda: no entries are registered, and the count is still logged.
            return;
        }
        const auto text = [](const QVariant &value) -> std::optional<QString> {
            if (value.typeId() != QMetaType::QString)
                return std::nullopt;
            return value.toString();
        };
        entries.reserve(qsizetype(documents.rows.size()));
        for (const QVariantList &document : documents.rows) {
            std::optional<QString> uid = text(document[0]);
            if (!uid) {
                vqLog().warning(
                    QStringLiteral("Document without UID found, still adding with random UID"));
                // The content still counts as a duplicate, though this uid names no document.
                uid = vqUUID();
            }
            entries.append({*uid, text(document[1]), text(document[2])});
        }
    });
    // Runs after the fetch, so URL parsing does not occupy the context's queue. Where two
    // documents share content, the later row's uid stays.
    for (const Entry &entry : entries) {
        setDuplicate(entry.asset, entry.uid);
        setDuplicate(entry.assetOriginal, entry.uid);
    }
    std::lock_guard guard(m_lock);
    // Counts distinct contents, reservations included, so it can be lower than the number of
    // files.
    vqLog().info(QStringLiteral("Duplicates cache filled with %1 items").arg(m_cache.size()));
}

void DuplicateCache::clear()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
    // Both maps are emptied together, so an import releasing its reservation afterwards finds no
    // mark and changes nothing.
    m_reserved.clear();
}

qsizetype DuplicateCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_cache.size();
}
