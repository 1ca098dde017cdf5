#pragma once

#include "Libs/LoggingCommon/log-handler.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <memory>

// One library's user-visible log: the messages meant for the user (levels 1, 7 and 15) with
// their extra value (a help link, say). Any thread.
class UserLogStore
{
public:
    struct Entry
    {
        VqLogLevel level = VqLogLevel_user;
        QDateTime date;
        QString message;
        QVariant userInfo;
    };

    void add(Entry entry);
    QList<Entry> entries() const;
    bool hasWarningsOrErrors() const;

private:
    mutable QMutex m_lock;
    QList<Entry> m_entries; // guarded by m_lock
};

// Feeds the log hub's calls of levels 1, 7 and 15 into a library's log, held weakly, so that a
// handler left behind after its library has gone keeps nothing alive and adds nothing.
class UserLogHandler : public VqLogHandler
{
public:
    explicit UserLogHandler(std::weak_ptr<UserLogStore> store) : m_store(std::move(store)) { }

    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override { }

private:
    const std::weak_ptr<UserLogStore> m_store;
};
