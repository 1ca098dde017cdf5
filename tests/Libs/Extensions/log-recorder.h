/*
 * Captures log messages for tests by registering a handler with the shared log hub in the
 * constructor and removing it in the destructor. The handler filters by prefix and fills two lists
 * under its mutex; the accessors return copies taken under the same mutex, so a test can read
 * while other threads log.
 */
#pragma once

#include "Libs/LoggingCommon/logger.h"

#include <QStringList>
#include <memory>
#include <mutex>

// Records the messages of the application's log hub that start with a prefix, while alive.
class LogRecorder
{
public:
    explicit LogRecorder(QString prefix) : m_handler(std::make_shared<Handler>(std::move(prefix)))
    {
        vqLog(); // the hub's forwarder first, so that this one is added after it
        VqLogHub::shared().addHandler(m_handler);
    }
    ~LogRecorder() { VqLogHub::shared().removeHandler(m_handler.get()); }
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines() const
    {
        std::lock_guard locker(m_handler->lock);
        return m_handler->lines;
    }
    std::vector<VqLogLevel> levels() const
    {
        std::lock_guard locker(m_handler->lock);
        return m_handler->levels;
    }

private:
    struct Handler : VqLogHandler
    {
        explicit Handler(QString prefix) : prefix(std::move(prefix)) { }
        void log(VqLogLevel level, const char *, const char *, int, const std::optional<QString> &,
                 const QString &message, const QVariant &) override
        {
            // The prefix is const, so it can be read before the lock is taken.
            if (!message.startsWith(prefix))
                return;
            std::lock_guard locker(lock);
            lines.append(message);
            // Both lists grow under one lock, which keeps levels()[i] the level of lines()[i].
            levels.push_back(level);
        }
        void flush() override { }

        const QString prefix;
        mutable std::mutex lock;
        QStringList lines;
        std::vector<VqLogLevel> levels;
    };
    std::shared_ptr<Handler> m_handler;
};
