/*
 * Keeps a library's user-visible log and feeds it from the hub. A message enters through
 * UserLogHandler::log on the logging thread, is mapped to an entry level and queued to the main
 * thread, where info, warn or error pass it to add. There it is filtered and stamped, then append
 * stores and announces it, and only after that is the warning flag raised.
 */
#include "Libs/LoggingCommon/user-log-store.h"

#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <algorithm>

std::optional<UserLogLevel> userLogLevelFromRaw(int raw)
{
    // Checked before the cast, which would otherwise produce a level without an enumerator.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<UserLogLevel>(raw);
}

void UserLogStore::info(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::info, message, userInfo);
}

void UserLogStore::warn(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::warn, message, userInfo);
}

void UserLogStore::error(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::error, message, userInfo);
}

void UserLogStore::add(UserLogLevel level, const QString &message, const QVariant &userInfo)
{
    if (message.isEmpty())
        return;
    // Only the last entry is compared, so the messages A, A, B, A are kept as A, B, A.
    if (!m_entries.isEmpty() && m_entries.constLast().message == message)
        return;
    append({QUuid::createUuid(), QDateTime::currentDateTime(), level, message, userInfo});
    if (level != UserLogLevel::info)
        setHasWarningsOrErrors(true);
}

void UserLogStore::append(UserLogEntry entry)
{
    m_entries.append(std::move(entry));
    Q_EMIT entriesChanged();
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("vq_shouldUpdateBadge"));
}

void UserLogStore::clear()
{
    // The list is emptied before any signal goes out, so a slot that reads the store back sees no
    // entries.
    m_entries.clear();
    Q_EMIT entriesChanged();
    setHasWarningsOrErrors(false);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("vq_shouldUpdateBadge"));
}

void UserLogStore::setHasWarningsOrErrors(bool value)
{
    // Signals changes only: a second warning in a row of different messages emits entriesChanged()
    // but not this signal.
    if (m_hasWarningsOrErrors == value)
        return;
    m_hasWarningsOrErrors = value;
    Q_EMIT hasWarningsOrErrorsChanged(value);
}

int UserLogStore::warningAndErrorCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const UserLogEntry &entry) {
        return entry.level != UserLogLevel::info;
    }));
}

QList<UserLogEntry> UserLogStore::entries(std::optional<UserLogLevel> minimumLevel) const
{
    if (!minimumLevel)
        return m_entries;
    QList<UserLogEntry> result;
    for (const UserLogEntry &entry : m_entries) {
        // Compares the enum's numbers: a minimum of warn (1) keeps warn (1) and error (2).
        if (entry.level >= *minimumLevel)
            result.append(entry);
    }
    return result;
}

std::optional<UserLogLevel> UserLogHandler::entryLevel(VqLogLevel hubLevel)
{
    // Matches whole values, not bits: level 3 contains the bit of error (1) but is for the
    // developer and gives no entry.
    switch (hubLevel) {
    case VqLogLevel_error:
        return UserLogLevel::error;
    case VqLogLevel_userWarn:
        return UserLogLevel::warn;
    case VqLogLevel_user:
        return UserLogLevel::info;
    default:
        return std::nullopt;
    }
}

void UserLogHandler::log(VqLogLevel level, const char *, const char *, int,
                         const std::optional<QString> &, const QString &message,
                         const QVariant &userInfo)
{
    const std::optional<UserLogLevel> entry = entryLevel(level);
    QCoreApplication *application = QCoreApplication::instance();
    // Developer levels end here, before anything is queued.
    if (!entry || !application)
        return;
    // Queued also on the main thread: the caller may hold locks the views would need. The
    // mailbox hands the entry over under a lock of ours, so its values reach the main thread in
    // an order the thread checks see.
    platform::ThreadMailbox::mainThread().post(
        [store = m_store, level = *entry, message, userInfo] {
            // Locked on the main thread when the entry arrives, which keeps the store alive for
            // the whole call.
            const std::shared_ptr<UserLogStore> live = store.lock();
            if (!live)
                return;
            switch (level) {
            case UserLogLevel::info:
                live->info(message, userInfo);
                break;
            case UserLogLevel::warn:
                live->warn(message, userInfo);
                break;
            case UserLogLevel::error:
                live->error(message, userInfo);
                break;
            }
        });
}
