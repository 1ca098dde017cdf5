/*
 * Collects the text of log entries for as long as an instance lives. The constructor registers a
 * handler with the shared logger and the destructor takes it off again by pointer; reads return a
 * copy made under the mutex that also guards each append.
 */
#pragma once

#include "Platform/Foundation/qeb-log.h"

#include <QMutex>
#include <QStringList>
#include <memory>

// Records the messages that reach the in-house logger (assertions go there directly).
class QebLogCapture
{
public:
    QebLogCapture() { platform::QebLog::sharedObject().addHandler(m_recorder); }
    ~QebLogCapture() { platform::QebLog::sharedObject().removeHandler(m_recorder.get()); }
    QebLogCapture(const QebLogCapture &) = delete;
    QebLogCapture &operator=(const QebLogCapture &) = delete;

    QStringList messages() const
    {
        QMutexLocker locker(&m_recorder->lock);
        return m_recorder->messages;
    }
    // The messages that contain `text`.
    QStringList containing(const QString &text) const { return messages().filter(text); }

private:
    struct Recorder : platform::QebLogHandler
    {
        void log(const platform::QebLogEntry &entry) override
        {
            QMutexLocker locker(&lock);
            messages.append(entry.message);
        }
        mutable QMutex lock;
        QStringList messages;
    };
    // Initialised before the constructor body runs, so addHandler() already gets a live recorder.
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
};
