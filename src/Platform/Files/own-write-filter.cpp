#include "Platform/Files/own-write-filter.h"

namespace platform {

namespace {
// Events reach the filter within moments of a write; notes older than this are dropped so
// that the table does not grow with every file a long session writes.
constexpr std::chrono::minutes keepNotesFor {10};
} // namespace

void OwnWriteFilter::noteTemporary(const QString &path)
{
    note(path, std::nullopt);
}

void OwnWriteFilter::noteWritten(const QString &path, const FileIdentity &identity)
{
    note(path, identity);
}

void OwnWriteFilter::note(const QString &path, std::optional<FileIdentity> identity)
{
    const Clock::time_point now = Clock::now();
    QMutexLocker locker(&m_lock);
    if (now - m_lastPruned > std::chrono::minutes(1)) {
        m_entries.removeIf([&](const auto &entry) { return now - entry->noted > keepNotesFor; });
        m_lastPruned = now;
    }
    m_entries.insert(path, {identity, now});
}

bool OwnWriteFilter::isOwn(const QString &path) const
{
    std::optional<FileIdentity> noted;
    {
        QMutexLocker locker(&m_lock);
        const auto entry = m_entries.constFind(path);
        if (entry == m_entries.cend())
            return false;
        if (!entry->identity)
            return true;
        noted = entry->identity;
    }
    return fileIdentity(path) == noted;
}

} // namespace platform
