#pragma once

#include "TreeObjects/qk-tree-object.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <memory>

class QKFolvaraLibrary;
class UserLogStore;

namespace platform {
class ManagedObjectContext;
}

// Builds the whole source-list tree of one library: the fixed filters, the trash, the
// library settings, the journal and the contacts, categories and tags sections. Each window
// layout owns one; it also keeps the badge counts by node uid, so that a rebuilt tree shows
// the last known counts before the next recount.
//
// generateContent() and updateBadgeCounts() run off the main thread on private contexts of
// their own; applyBadges() runs on the main thread. The counts are guarded by their own lock,
// held for single reads and writes only.
class QKTreeFactory
{
public:
    QKTreeFactory() = default;
    virtual ~QKTreeFactory() = default;

    std::shared_ptr<QKFolvaraLibrary> library() const { return m_library.lock(); }
    void setLibrary(const std::weak_ptr<QKFolvaraLibrary> &library) { m_library = library; }

    // The roots in display order; empty while the library is gone, closing or closed, or has
    // no main context.
    virtual QKTreeContent generateContent() const;
    // The same from a library's main context (a private child reads for the one call).
    QKTreeContent
    generateContent(const std::shared_ptr<platform::ManagedObjectContext> &mainContext) const;

    // Counts every node below `nodes` that has a uid and a badge predicate; counts below 1
    // drop the uid's entry.
    void updateBadgeCounts(const QKTreeContent &nodes, platform::ManagedObjectContext &moc);
    // Writes the badge texts of every node below `nodes` from the counts. A node without a
    // badge predicate shows none, whatever count its uid once had; "settings" shows the
    // warning badge while the user log holds warnings or errors.
    void applyBadges(const QKTreeContent &nodes, const UserLogStore *userLog) const;

    std::optional<std::int64_t> badgeCount(const QString &uid) const;

    // The "All" node, the first root: every document neither deleted nor archived, sorted by
    // date. A list shown without its source list (tests, pictures, measurements) takes this
    // same node.
    static std::shared_ptr<QKTreeObject> makeAllNode();

    // 7 → "7", 1234 → "1.2K", 999999 → "1000K", 5e15 → "5000T".
    static QString formattedBadgeCount(std::int64_t count);
    static const QString warningBadge;

private:
    // Keeps a count of 1 or more; forgets the uid otherwise.
    void storeCount(const QString &uid, std::int64_t count);

    std::weak_ptr<QKFolvaraLibrary> m_library;
    mutable QMutex m_badgeCountsLock;
    QHash<QString, std::int64_t> m_badgeCounts; // guarded by m_badgeCountsLock
};
