#include "Platform/Store/store-identity.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex identityLock;
std::vector<QString> &identifiers()
{
    static std::vector<QString> list{QStringLiteral("unassigned")};
    return list;
}
} // namespace

std::uint32_t registerStoreIdentifier(const QString &identifier)
{
    std::lock_guard lock(identityLock);
    identifiers().push_back(identifier);
    return std::uint32_t(identifiers().size() - 1);
}

QString storeIdentifierForSerial(std::uint32_t serial)
{
    std::lock_guard lock(identityLock);
    const std::vector<QString> &list = identifiers();
    return serial < list.size() ? list[serial] : QString();
}

} // namespace platform
