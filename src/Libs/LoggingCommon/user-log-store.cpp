#include "Libs/LoggingCommon/user-log-store.h"

void UserLogStore::add(Entry entry)
{
    QMutexLocker locker(&m_lock);
    m_entries.append(std::move(entry));
}

QList<UserLogStore::Entry> UserLogStore::entries() const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}

bool UserLogStore::hasWarningsOrErrors() const
{
    QMutexLocker locker(&m_lock);
    for (const Entry &entry : m_entries) {
        if (entry.level == VqLogLevel_error || entry.level == VqLogLevel_userWarn)
            return true;
    }
    return false;
}

void UserLogHandler::log(VqLogLevel level, const char *, const char *, int,
                         const std::optional<QString> &, const QString &message,
                         const QVariant &userInfo)
{
    if (level != VqLogLevel_error && level != VqLogLevel_userWarn && level != VqLogLevel_user)
        return;
    if (const std::shared_ptr<UserLogStore> store = m_store.lock())
        store->add({level, QDateTime::currentDateTime(), message, userInfo});
}
