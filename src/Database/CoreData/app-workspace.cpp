/*
 * Keeps a library's currency and tag cache behind two separate mutexes, and ties that object to a
 * tree of contexts. Storing and finding both climb to the root context, so every context in the
 * tree reaches the same instance. Getters return copies made under the lock.
 */
#include "Database/CoreData/app-workspace.h"

#include "Database/CoreData/core-data-stack.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-context.h"

#include <any>

QString AppWorkspace::defaultCurrency() const
{
    std::lock_guard guard(m_currencyLock);
    return m_defaultCurrency;
}

void AppWorkspace::setDefaultCurrency(const QString &code)
{
    std::lock_guard guard(m_currencyLock);
    m_defaultCurrency = code;
}

std::optional<QString> AppWorkspace::cachedTag(const QString &text) const
{
    std::lock_guard guard(m_tagCacheLock);
    const auto it = m_tagCache.constFind(text);
    if (it == m_tagCache.constEnd())
        return std::nullopt;
    return *it;
}

void AppWorkspace::cacheTag(const QString &text, const QString &uid)
{
    std::lock_guard guard(m_tagCacheLock);
    m_tagCache.insert(text, uid);
}

void AppWorkspace::removeCachedTag(const QString &text)
{
    std::lock_guard guard(m_tagCacheLock);
    m_tagCache.remove(text);
}

void AppWorkspace::clearTagCache()
{
    std::lock_guard guard(m_tagCacheLock);
    m_tagCache.clear();
}

std::shared_ptr<AppWorkspace> vqWorkspace(const platform::ManagedObjectContext &moc)
{
    if (const auto parent = moc.parentContext())
        return vqWorkspace(*parent);
    const std::any stored = moc.userInfoValue(QLatin1String(vqWorkspaceUserInfoKey));
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing; the second test rejects a stored null pointer.
    if (const auto *workspace = std::any_cast<std::shared_ptr<AppWorkspace>>(&stored);
        workspace && *workspace)
        return *workspace;
    vqLog().warning(QStringLiteral("Workspace not set in userInfo of NSManagedObjectContext"));
    return nullptr;
}

void vqSetWorkspace(platform::ManagedObjectContext &moc, std::shared_ptr<AppWorkspace> workspace)
{
    if (const auto parent = moc.parentContext()) {
        vqLog().warning(QStringLiteral(
            "Attempting to set workspace on child context - setting on parent instead"));
        // Climbs one level per call, so a grandchild context logs the warning twice before the
        // root stores the workspace.
        vqSetWorkspace(*parent, std::move(workspace));
        return;
    }
    // Must be stored as exactly this shared_ptr type, or the cast in vqWorkspace() will not find
    // it.
    moc.setUserInfoValue(QLatin1String(vqWorkspaceUserInfoKey), std::move(workspace));
}
