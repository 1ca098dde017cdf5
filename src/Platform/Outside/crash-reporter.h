#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace platform {

enum class ReportSeverity { debug, info, warning, error, fatal };

// A note kept with later reports: what happened shortly before.
struct ReportBreadcrumb
{
    ReportSeverity severity = ReportSeverity::info;
    QString category;
    QVariantMap data;
    QDateTime timestamp;
};

// One report on its way out.
struct ReportEvent
{
    QString eventId; // made by captureEvent() when empty
    ReportSeverity severity = ReportSeverity::error;
    QString message;
    QVariantMap extra;
};

struct CrashReporterOptions
{
    QString releaseName;
    QString environment;
    // Where reports are posted (JSON); empty: the reporter keeps breadcrumbs and sends nothing.
    QUrl endpoint;
    bool sessionTracking = false;
    // Sees every event before it leaves; none drops it. May block (it runs on the capturing
    // thread, never under the reporter's lock).
    std::function<std::optional<ReportEvent>(const ReportEvent &)> beforeSend;
    // The file a crash of this process leaves behind, read and removed by start(). Empty: no
    // crash is recorded.
    QString crashMarkerPath;
    // Install the handlers of the fatal signals that write the marker (the process's reporter
    // only: a process has one set of handlers).
    bool catchSignals = false;
    // Posts one report body (JSON) to the endpoint; answers whether the endpoint took it. The
    // program's transport lives above this layer.
    std::function<bool(const QUrl &endpoint, const QByteArray &body)> upload;
};

// The application's crash and error reporter: breadcrumbs in memory, events posted as JSON to
// the endpoint, and the record of a crash, which an async-signal-safe handler writes as a
// marker file that the next start finds.
//
// Threads: every call from any thread. captureEvent() blocks its caller for the before-send
// hook and the upload (at most uploadTimeout), so callers hand it to a worker.
class CrashReporter
{
public:
    static constexpr int maxBreadcrumbs = 100;
    static constexpr int uploadTimeoutMs = 30000;

    // The process's reporter.
    static CrashReporter &shared();

    CrashReporter() = default;
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    void start(const CrashReporterOptions &options);
    // Started with an endpoint.
    bool isSending() const;
    bool crashedLastRun() const;

    void setUser(const QString &userId);
    void setTags(const QVariantMap &tags);
    void addBreadcrumb(ReportSeverity severity, const QString &category, const QVariantMap &data);
    QList<ReportBreadcrumb> breadcrumbs() const;

    // Runs the hook and posts what it lets through; answers whether an event was posted and
    // accepted by the endpoint.
    bool captureEvent(ReportEvent event);
    bool captureException(const QString &description);

    // Ends the process with a fault, which the signal handler records (a test of the set-up).
    [[noreturn]] static void crash();

    // The JSON body of one report as posted.
    QByteArray reportBody(const ReportEvent &event) const;

private:
    mutable QMutex m_lock; // guards everything below
    CrashReporterOptions m_options;
    bool m_started = false;
    bool m_crashedLastRun = false;
    QString m_userId;
    QVariantMap m_tags;
    QList<ReportBreadcrumb> m_breadcrumbs;
};

QString reportSeverityName(ReportSeverity severity);

} // namespace platform
