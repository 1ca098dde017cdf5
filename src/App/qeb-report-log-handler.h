#pragma once

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Outside/crash-reporter.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

// Turns the in-house logger's lines into the crash reporter's breadcrumbs (errors, warnings
// and info lines) and its error lines into error reports, at most one per five seconds; the
// rest of a burst stays breadcrumbs.
//
// Lines that carry a document's recognised values keep only their tag: a report never takes
// the contents of a user's documents off the machine.
//
// Threads: log() from any thread; the report is captured on a background worker, never under
// the handler's lock.
class QebReportLogHandler : public platform::QebLogHandler
{
public:
    static constexpr qint64 errorReportIntervalMs = 5000;

    QebReportLogHandler(platform::CrashReporter &reporter, std::function<QDateTime()> now);
    // Waits for the reports under way (waitForCaptures).
    ~QebReportLogHandler() override;

    void log(const platform::QebLogEntry &entry) override;
    void flush() { }
    // Waits for the reports under way, which run the reporter's before-send hook (the owner
    // may take it down with it), serving the main thread meanwhile: a report may ask the user
    // there. Bounded by the upload timeout; answers whether they ended.
    bool waitForCaptures();

    // The text a breadcrumb or report carries for a log message.
    static QString scrubbedMessage(const QString &message);

private:
    platform::CrashReporter &m_reporter;
    std::function<QDateTime()> m_now;
    QMutex m_lock; // guards m_lastErrorEventTime
    std::optional<QDateTime> m_lastErrorEventTime;
    QThreadPool m_captures; // last: waits for its reports first
};
