/*
 * Keeps a bounded trail of notes, turns events into JSON reports and hands them to an upload
 * function, and leaves a marker file on disk when a fatal signal ends the process. start() reads
 * the marker of the previous run before it installs the signal handlers that may write a new one.
 * Later calls share the options, user, tags and breadcrumbs under one mutex. An event passes
 * through captureEvent(), the optional hook and reportBody() to the upload. The hook and the
 * upload run with the mutex released.
 */
#include "Platform/Outside/crash-reporter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The marker path for the signal handler: a fixed buffer filled before the handlers exist, so
// the handler reads memory that never changes under it.
char markerPath[4096] = {};

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Async-signal-safe: open, write and close only, then the default action of the signal.
void onFatalSignal(int signal)
{
    // The buffer starts as zeros, so an unset path reads as an empty string and no file is made.
    if (markerPath[0]) {
        const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            static const char text[] = "crashed\n";
            // The size without the closing zero: 8 bytes go to the file. The result is dropped
            // because a dying process has no way to act on it.
            [[maybe_unused]] const ssize_t written = ::write(fd, text, sizeof text - 1);
            ::close(fd);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Converts the path now because the handler may not allocate memory or use Qt.
void installSignalHandlers(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Equality is refused too, since the closing zero needs a byte: 4095 bytes is the longest path
    // that fits. With a longer one no handler is installed.
    if (encoded.size() >= qsizetype(sizeof markerPath))
        return;
    std::memcpy(markerPath, encoded.constData(), size_t(encoded.size()) + 1);
    for (int signal : fatalSignals) {
        struct sigaction action = {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        // The default action is back as soon as the handler is entered, so raising the signal
        // again there ends the process instead of looping.
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

QString reportSeverityName(ReportSeverity severity)
{
    switch (severity) {
    case ReportSeverity::debug:
        return QStringLiteral("debug");
    case ReportSeverity::info:
        return QStringLiteral("info");
    case ReportSeverity::warning:
        return QStringLiteral("warning");
    case ReportSeverity::error:
        return QStringLiteral("error");
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // enumeration. Without a default label, compilers can warn when a new severity has no case.
    case ReportSeverity::fatal:
        break;
    }
    return QStringLiteral("fatal");
}

CrashReporter &CrashReporter::shared()
{
    // Never destroyed: workers may still report while the process ends.
    static auto *reporter = new CrashReporter;
    return *reporter;
}

// User, tags and breadcrumbs set before this call are kept. The file work is done before the lock
// is taken, so other threads don't wait for the disk.
void CrashReporter::start(const CrashReporterOptions &options)
{
    bool crashed = false;
    if (!options.crashMarkerPath.isEmpty()) {
        crashed = QFile::exists(options.crashMarkerPath);
        // Removed once read, so one crash is seen by one start only. This must come before the
        // handlers exist, or a fresh marker could be deleted as an old one.
        QFile::remove(options.crashMarkerPath);
        if (options.catchSignals)
            installSignalHandlers(options.crashMarkerPath);
    }
    QMutexLocker locker(&m_lock);
    m_options = options;
    m_started = true;
    m_crashedLastRun = crashed;
}

bool CrashReporter::isSending() const
{
    QMutexLocker locker(&m_lock);
    // An upload function is required as well as a usable endpoint; without either, captureEvent()
    // gives up at its first step.
    return m_started && m_options.endpoint.isValid() && !m_options.endpoint.isEmpty()
        && m_options.upload;
}

bool CrashReporter::crashedLastRun() const
{
    QMutexLocker locker(&m_lock);
    return m_crashedLastRun;
}

void CrashReporter::setUser(const QString &userId)
{
    QMutexLocker locker(&m_lock);
    m_userId = userId;
}

void CrashReporter::setTags(const QVariantMap &tags)
{
    QMutexLocker locker(&m_lock);
    m_tags = tags;
}

void CrashReporter::addBreadcrumb(ReportSeverity severity, const QString &category,
                                  const QVariantMap &data)
{
    QMutexLocker locker(&m_lock);
    m_breadcrumbs.append({severity, category, data, QDateTime::currentDateTimeUtc()});
    // Drops the oldest first: with 100 notes held, adding one makes 101 and the first is removed.
    while (m_breadcrumbs.size() > maxBreadcrumbs)
        m_breadcrumbs.removeFirst();
}

QList<ReportBreadcrumb> CrashReporter::breadcrumbs() const
{
    QMutexLocker locker(&m_lock);
    return m_breadcrumbs;
}

// Takes the mutex itself, and the mutex is not recursive, so a caller that already holds it would
// deadlock.
QByteArray CrashReporter::reportBody(const ReportEvent &event) const
{
    QMutexLocker locker(&m_lock);
    QVariantList crumbs;
    for (const ReportBreadcrumb &crumb : std::as_const(m_breadcrumbs))
        crumbs.append(QVariantMap {
            {QStringLiteral("level"), reportSeverityName(crumb.severity)},
            {QStringLiteral("category"), crumb.category},
            {QStringLiteral("data"), crumb.data},
            {QStringLiteral("timestamp"), crumb.timestamp.toString(Qt::ISODateWithMs)}});
    // The timestamp is the time the body is built, after the hook has run, not the time the event
    // was made.
    const QVariantMap body {
        {QStringLiteral("event_id"), event.eventId},
        {QStringLiteral("level"), reportSeverityName(event.severity)},
        {QStringLiteral("message"), event.message},
        {QStringLiteral("extra"), event.extra},
        {QStringLiteral("release"), m_options.releaseName},
        {QStringLiteral("environment"), m_options.environment},
        {QStringLiteral("user"), QVariantMap {{QStringLiteral("id"), m_userId}}},
        {QStringLiteral("tags"), m_tags},
        {QStringLiteral("breadcrumbs"), crumbs},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    return QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
}

bool CrashReporter::captureEvent(ReportEvent event)
{
    if (!isSending())
        return false;
    // Set before the hook, so the hook sees the final id: 32 hex digits without braces or dashes.
    if (event.eventId.isEmpty())
        event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    // A copy lets the hook and the upload run unlocked. The hook may therefore call
    // addBreadcrumb(), and its note still gets into this report because the body is built
    // afterwards.
    CrashReporterOptions options;
    {
        QMutexLocker locker(&m_lock);
        options = m_options;
    }
    if (options.beforeSend) {
        std::optional<ReportEvent> passed = options.beforeSend(event);
        if (!passed)
            return false;
        event = std::move(*passed);
    }
    return options.upload(options.endpoint, reportBody(event));
}

// The empty id makes captureEvent() create one. The description is sent twice, as the message and
// under "exception" in the extra data.
bool CrashReporter::captureException(const QString &description)
{
    return captureEvent({QString(),
                         ReportSeverity::error,
                         description,
                         {{QStringLiteral("exception"), description}}});
}

// Where the handler is installed, the raise writes the marker before the process ends. The abort
// covers a raise that returns, which a noreturn function must not let through to its caller.
void CrashReporter::crash()
{
    ::raise(SIGSEGV);
    ::abort();
}

} // namespace platform
