/*
 * Keeps a list of workspace ids in the user defaults. Both functions take one process-wide mutex,
 * and an empty id is neither stored nor found.
 */
#include "Database/Storage/encrypted-workspaces.h"

#include "Platform/Foundation/user-defaults.h"

#include <QMutex>

namespace {

const QString listKey = QStringLiteral("EncryptedWorkspaceIds");

QMutex &listLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

void vqRememberEncryptedWorkspace(const QString &workspaceId)
{
    if (workspaceId.isEmpty())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Held from the read to the set: two threads adding different ids at once could otherwise each
    // write back a list that lacks the other's id.
    QMutexLocker locker(&listLock());
    QStringList ids = defaults.stringArray(listKey).value_or(QStringList());
    if (ids.contains(workspaceId))
        return;
    ids.append(workspaceId);
    defaults.set(listKey, ids);
}

bool vqIsKnownEncryptedWorkspace(const QString &workspaceId)
{
    if (workspaceId.isEmpty())
        return false;
    QMutexLocker locker(&listLock());
    return platform::UserDefaults::standard()
        .stringArray(listKey)
        .value_or(QStringList())
        .contains(workspaceId);
}
