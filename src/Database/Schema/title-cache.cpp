/*
 * Keeps titles in one map per kind, with a single mutex and a single generation counter over both.
 * The counter lets storeTitle reject a title whose lookup overlapped an invalidation.
 */
#include "Database/Schema/title-cache.h"

VqTitleCache &VqTitleCache::shared()
{
    // Never released: list rows of any library may ask until the process ends.
    static VqTitleCache *const cache = new VqTitleCache;
    return *cache;
}

// Call with m_lock held; it takes no lock itself, and the mutex is not recursive.
QHash<QString, QString> &VqTitleCache::titles(Kind kind)
{
    return kind == Kind::contact ? m_contactTitles : m_categoryTitles;
}

std::optional<QString> VqTitleCache::title(Kind kind, const QString &uid) const
{
    std::lock_guard guard(m_lock);
    const QHash<QString, QString> &map = kind == Kind::contact ? m_contactTitles : m_categoryTitles;
    const auto it = map.constFind(uid);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

std::uint64_t VqTitleCache::generation() const
{
    std::lock_guard guard(m_lock);
    return m_generation;
}

bool VqTitleCache::storeTitle(Kind kind, const QString &uid, const QString &title,
                              std::uint64_t generationBeforeLookup)
{
    std::lock_guard guard(m_lock);
    // If 5 was read before the fetch and an invalidation made it 6, the title is dropped. The
    // counter covers both kinds, so a category change also rejects a contact title.
    if (generationBeforeLookup != m_generation)
        return false;
    titles(kind).insert(uid, title);
    return true;
}

void VqTitleCache::invalidate(Kind kind, const std::optional<QString> &uid)
{
    std::lock_guard guard(m_lock);
    // Moves even without an entry to remove, since a lookup for that uid may still be under way.
    ++m_generation;
    if (uid)
        titles(kind).remove(*uid);
}

void VqTitleCache::invalidateAll()
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_contactTitles.clear();
    m_categoryTitles.clear();
}
