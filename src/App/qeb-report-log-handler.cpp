/*
 * Passes log lines of known levels to the crash reporter as breadcrumbs and captures errors as
 * events on a background pool. Scrubbing comes first, so breadcrumb and event carry the same
 * reduced text. The time limit is settled on the logging thread under the lock, and the capture
 * runs after it is released.
 */
#include "App/qeb-report-log-handler.h"

#include "Libs/Extensions/main-thread.h"

namespace {

struct LevelSeverity
{
    std::uint8_t level;
    platform::ReportSeverity severity;
};

// A level without a row here is ignored, breadcrumb included.
constexpr LevelSeverity levelSeverities[] = {
    {1, platform::ReportSeverity::error},
    {3, platform::ReportSeverity::warning},
    {31, platform::ReportSeverity::info},
};

// The lines whose rest describes a document's recognised values.
const QStringList valueLineTags = {QStringLiteral("Populate doc")};

} // namespace

QebReportLogHandler::QebReportLogHandler(platform::CrashReporter &reporter,
                                         std::function<QDateTime()> now)
    : m_reporter(reporter), m_now(std::move(now))
{ }

QebReportLogHandler::~QebReportLogHandler()
{
    // The pool's own end would wait without serving the main thread a report may need.
    waitForCaptures();
}

QString QebReportLogHandler::scrubbedMessage(const QString &message)
{
    for (const QString &tag : valueLineTags) {
        // The tag must be the whole message or be followed by a colon: "Populate doc: x" shrinks
        // to the tag, while "Populate document" stays as it is.
        if (message.startsWith(tag)
            && (message.size() == tag.size() || message.at(tag.size()) == u':'))
            return tag;
    }
    return message;
}

void QebReportLogHandler::log(const platform::QebLogEntry &entry)
{
    const auto found
        = std::find_if(std::begin(levelSeverities), std::end(levelSeverities),
                       [&](const LevelSeverity &row) { return row.level == entry.level; });
    if (found == std::end(levelSeverities))
        return;
    const QString message = scrubbedMessage(entry.message);
    const QString file = QString::fromUtf8(entry.file);
    m_reporter.addBreadcrumb(
        found->severity, QStringLiteral("log"),
        {{QStringLiteral("message"), message},
         {QStringLiteral("file"), QStringLiteral("<%1:%2>").arg(file).arg(entry.line)}});
    if (found->severity != platform::ReportSeverity::error)
        return;
    const QDateTime now = m_now();
    {
        QMutexLocker locker(&m_lock);
        // Dropped errors do not move the time: of errors at 0, 3000 and 5001 ms the first and
        // third are reported. A gap of exactly 5000 is still too short.
        if (m_lastErrorEventTime && m_lastErrorEventTime->msecsTo(now) <= errorReportIntervalMs)
            return;
        m_lastErrorEventTime = now;
    }
    platform::ReportEvent event;
    event.severity = platform::ReportSeverity::error;
    event.message = message;
    event.extra = {{QStringLiteral("file"), QStringLiteral("%1:%2").arg(file).arg(entry.line)}};
    platform::CrashReporter *reporter = &m_reporter;
    m_captures.start([reporter, event] { reporter->captureEvent(event); }, -1);
}

bool QebReportLogHandler::waitForCaptures()
{
    const auto bound = std::chrono::milliseconds(platform::CrashReporter::uploadTimeoutMs) * 2;
    // Polls the pool without blocking, so the event loop can serve a question between polls.
    return vqWaitWithEventLoop([this] { return m_captures.waitForDone(0); }, bound);
}
