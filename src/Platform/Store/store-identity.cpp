/*
 * Keeps one process-wide list, guarded by a mutex, in which an identifier's position is its
 * serial; entries are appended but not removed, so a serial handed out keeps its meaning.
 */
#include "Platform/Store/store-identity.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex identityLock;
std::vector<QString> &identifiers()
{
    static std::vector<QString> list {QStringLiteral("unassigned")};
    return list;
}
} // namespace

std::uint32_t registerStoreIdentifier(const QString &identifier)
{
    std::lock_guard lock(identityLock);
    std::vector<QString> &list = identifiers();
    // Starts at 1 because slot 0 is the placeholder, so a store whose identifier reads
    // "unassigned" still gets a serial of its own.
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i] == identifier)
            return std::uint32_t(i);
    }
    list.push_back(identifier);
    return std::uint32_t(list.size() - 1);
}

QString storeIdentifierForSerial(std::uint32_t serial)
{
    std::lock_guard lock(identityLock);
    const std::vector<QString> &list = identifiers();
    return serial < list.size() ? list[serial] : QString();
}

} // namespace platform
