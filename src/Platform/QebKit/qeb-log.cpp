/*
 * Writes log lines up to a threshold level to standard error. One shared object holds the
 * threshold, which the environment can preset when the object is created. A call is filtered first
 * and its text prepared, and then the lock that writing and flushing share is taken.
 */
#include "Platform/QebKit/qeb-log.h"

#include <QDateTime>
#include <QMutex>

#include <cstdio>

namespace platform {

namespace {
QMutex consoleLock;

// A level belongs to the first band whose upper bound it does not pass: 3 gives WARN, 4 gives
// USERWARN, 64 and above give DEBUG.
const char *levelName(std::uint8_t level)
{
    if (level <= 1)
        return "ERROR";
    if (level <= 3)
        return "WARN";
    if (level <= 7)
        return "USERWARN";
    if (level <= 15)
        return "USER";
    if (level <= 31)
        return "INFO";
    if (level <= 63)
        return "TIMER";
    return "DEBUG";
}

const char *baseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; p && *p; ++p) {
        if (*p == '/')
            base = p + 1;
    }
    return base ? base : "";
}
} // namespace

QebLog &QebLog::sharedObject()
{
    // Never deleted, so the object is still there for code that logs while static objects are
    // being destroyed.
    static QebLog *shared = new QebLog();
    return *shared;
}

QebLog::QebLog() : m_consoleLevel(3)
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("FOLVARA_LOG_LEVEL", &ok);
    // Checked before the cast, which would otherwise wrap: 256 would become 0.
    if (ok && fromEnv >= 0 && fromEnv <= 255)
        m_consoleLevel = static_cast<std::uint8_t>(fromEnv);
}

void QebLog::logLevel(std::uint8_t level, const char *file, const char *function, int line,
                      const std::optional<QString> &context, const QString &message)
{
    // Level 0 is never written, and a threshold of 0 therefore silences the logger.
    if (level == 0 || level > m_consoleLevel)
        return;
    const QByteArray time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    const QByteArray text = message.toUtf8();
    const QByteArray ctx = context ? context->toUtf8() : QByteArray();
    QMutexLocker locker(&consoleLock);
    const QByteArray prefix = ctx.isEmpty() ? QByteArray() : "[" + ctx + "] ";
    std::fprintf(stderr, "%s %s %s:%d %s: %s%s\n", time.constData(), levelName(level),
                 baseName(file), line, function ? function : "", prefix.constData(),
                 text.constData());
}

void QebLog::flush()
{
    QMutexLocker locker(&consoleLock);
    std::fflush(stderr);
}

} // namespace platform
