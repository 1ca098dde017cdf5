#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>

// The process-wide cache of contact and category titles by uid, so that a list row needs no
// fetch once a title is known. Keyed by uid alone: uids are unique across libraries.
//
// The lock is held only inside each member, never across a store call. A lookup reads the
// generation before it fetches and stores with it: a title read before an invalidation that ran
// meanwhile is dropped, so the cache never answers a title older than its last invalidation.
// Any thread.
class VqTitleCache
{
public:
    enum class Kind { contact, category };

    static VqTitleCache &shared();

    std::optional<QString> title(Kind kind, const QString &uid) const;
    // Bumped by every invalidation.
    std::uint64_t generation() const;
    // Stores the title unless an invalidation ran after `generationBeforeLookup` was read;
    // true when stored.
    bool storeTitle(Kind kind, const QString &uid, const QString &title,
                    std::uint64_t generationBeforeLookup);
    // Nothing given, or a uid without entry: no change (the generation still moves on).
    void invalidate(Kind kind, const std::optional<QString> &uid);
    void invalidateAll();

private:
    VqTitleCache() = default;
    QHash<QString, QString> &titles(Kind kind);

    mutable std::mutex m_lock;
    QHash<QString, QString> m_contactTitles;
    QHash<QString, QString> m_categoryTitles;
    std::uint64_t m_generation = 0;
};
