#pragma once

#include "Libs/LoggingCommon/log-handler.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <memory>
#include <optional>

// Severities of the user log, ordered: filtering by a minimum level relies on info < warn < error.
enum class UserLogLevel { info = 0, warn = 1, error = 2 };

// Accepts 0, 1 and 2 only.
std::optional<UserLogLevel> userLogLevelFromRaw(int raw);

struct UserLogEntry
{
    QUuid id;
    QDateTime date; // when the store made the entry, on the main thread
    UserLogLevel level = UserLogLevel::info;
    QString message; // never empty
    QVariant userInfo; // a URL here becomes a help link in the log tab
};

// One open library's user-visible log, kept in memory only and lost when the library closes.
// The log tab lists and clears it; the source list shows warningAndErrorCount() as a badge and
// redraws on "vq_shouldUpdateBadge", posted once per append and clear.
//
// Main thread only: UserLogHandler hands every message over before the store sees it.
class UserLogStore : public QObject
{
    Q_OBJECT

public:
    UserLogStore() = default;

    const QList<UserLogEntry> &entries() const { return m_entries; }
    // Set by the first warning or error since creation or the last clear().
    bool hasWarningsOrErrors() const { return m_hasWarningsOrErrors; }

    // Add an entry of their level, unless the message is empty or equals the last entry's
    // message (whatever its level): a message repeated in a row is shown once.
    void info(const QString &message, const QVariant &userInfo = {});
    void warn(const QString &message, const QVariant &userInfo = {});
    void error(const QString &message, const QVariant &userInfo = {});

    // Appends a finished entry; leaves hasWarningsOrErrors() as it is.
    void append(UserLogEntry entry);
    void clear();

    int warningAndErrorCount() const;
    // All entries without a level, else those at least as severe, oldest first.
    QList<UserLogEntry> entries(std::optional<UserLogLevel> minimumLevel) const;

Q_SIGNALS:
    void entriesChanged();
    void hasWarningsOrErrorsChanged(bool hasWarningsOrErrors);

private:
    void add(UserLogLevel level, const QString &message, const QVariant &userInfo);
    void setHasWarningsOrErrors(bool value);

    QList<UserLogEntry> m_entries;
    bool m_hasWarningsOrErrors = false;
};

// Feeds the hub's levels 1, 7 and 15 (error, warn, info) into one library's log. The hub calls
// on whatever thread logs, so each message is queued to the main thread; the store is held
// weakly there, and a message whose library has gone by then is dropped.
class UserLogHandler : public VqLogHandler
{
public:
    explicit UserLogHandler(std::weak_ptr<UserLogStore> store) : m_store(std::move(store)) { }

    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override { }

    // The entry level of a hub level, none for the levels meant for the developer.
    static std::optional<UserLogLevel> entryLevel(VqLogLevel hubLevel);

private:
    const std::weak_ptr<UserLogStore> m_store;
};
