#pragma once

#include "Libs/LoggingCommon/logger.h"

#include <QStringList>
#include <memory>
#include <mutex>

// Records every message of the application's log hub while it lives.
class LogCapture
{
public:
    struct Line
    {
        VqLogLevel level;
        QString function;
        QString message;
    };

    LogCapture() { VqLogHub::shared().addHandler(m_recorder); }
    ~LogCapture() { VqLogHub::shared().removeHandler(m_recorder.get()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // A copy of its own, made under the lock: a shared copy would be detached outside it while
    // the recorder appends from other threads.
    QList<Line> lines() const
    {
        std::lock_guard locker(m_recorder->lock);
        return QList<Line>(m_recorder->lines.cbegin(), m_recorder->lines.cend());
    }

    void clear()
    {
        std::lock_guard locker(m_recorder->lock);
        m_recorder->lines.clear();
    }

    QStringList messages(VqLogLevel level) const
    {
        QStringList result;
        for (const Line &line : lines()) {
            if (line.level == level)
                result.append(line.message);
        }
        return result;
    }

private:
    struct Recorder : VqLogHandler
    {
        void log(VqLogLevel level, const char *, const char *function, int,
                 const std::optional<QString> &, const QString &message, const QVariant &) override
        {
            std::lock_guard locker(lock);
            lines.append({level, QString::fromUtf8(function), message});
        }
        void flush() override { }

        mutable std::mutex lock;
        QList<Line> lines;
    };

    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
};
