/*
 * Formats log calls into lines, sends them to standard error and a log file by level, and passes
 * the entries on to handlers. logLevel() and logFatal() build one entry, give it to write() and
 * then to dispatch(), so the text is out before a handler runs. The shared logger's file opens
 * lazily through openFileIfDueLocked(), which waits for the application object and tries once.
 * Separate locks guard the console, a logger's file and its handler list; none is held while
 * another is taken or a handler runs.
 */
#include "Platform/Foundation/qeb-log.h"

#include "Platform/Foundation/qeb-text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

namespace platform {

namespace {
// One lock for the whole process, since all loggers share standard error; m_fileLock, in contrast,
// belongs to a single logger.
QMutex consoleLock;

const char *levelName(const QebLogEntry &entry)
{
    // Tested first because a fatal entry carries level 1 and would otherwise read "ERROR".
    if (entry.fatal)
        return "FATAL";
    if (entry.level <= 1)
        return "ERROR";
    // Each test takes what the ones above left over, so the order matters: level 2 or 3 is "WARN",
    // and 20 falls through to "INFO".
    if (entry.level <= 3)
        return "WARN";
    if (entry.level <= 7)
        return "USERWARN";
    if (entry.level <= 15)
        return "USER";
    if (entry.level <= 31)
        return "INFO";
    if (entry.level <= 63)
        return "TIMER";
    return "DEBUG";
}

// The result points into `path` and lives no longer than it. "/src/a/b.cpp" gives "b.cpp"; a null
// path gives "".
const char *baseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; p && *p; ++p) {
        if (*p == '/')
            base = p + 1;
    }
    return base ? base : "";
}

// The time is local and taken here, when the line is built. Line breaks inside the message are
// kept, so a call stack spans several lines of which the first alone has the prefix.
QByteArray formatLine(const QebLogEntry &entry)
{
    QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    line += ' ';
    line += levelName(entry);
    line += ' ';
    line += baseName(entry.file);
    line += ':';
    line += QByteArray::number(entry.line);
    line += ' ';
    line += entry.function ? entry.function : "";
    line += ": ";
    if (entry.context && !entry.context->isEmpty())
        line += '[' + entry.context->toUtf8() + "] ";
    line += entry.message.toUtf8();
    line += '\n';
    return line;
}

// Set while this thread runs the handlers, so that a handler that logs does not recurse.
thread_local bool dispatchingOnThisThread = false;

// Replaces the mangled name and keeps the rest: "app(_Z3foov+0x1a) [0x4005]" has "(" at 3 and "+"
// at 11, so the 7 characters between them become "foo()". A frame without a name, or with one that
// is not a mangled C++ name, comes back unchanged.
QString demangledFrame(const char *symbol)
{
    // backtrace_symbols gives "module(mangled+0xoffset) [0xaddress]".
    const QByteArray text(symbol);
    const qsizetype open = text.indexOf('(');
    const qsizetype plus = text.indexOf('+', open + 1);
    if (open < 0 || plus <= open + 1)
        return QString::fromUtf8(text);
    const QByteArray mangled = text.mid(open + 1, plus - open - 1);
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return QString::fromUtf8(text);
    const QString result = QString::fromUtf8(text.left(open + 1)) + QString::fromUtf8(plain)
        + QString::fromUtf8(text.mid(plus));
    // __cxa_demangle allocated the buffer with malloc, so it goes back through free, after the
    // copy into `result`.
    std::free(plain);
    return result;
}

// One printf conversion: flags, width, precision and length, then the conversion letter.
struct Conversion
{
    QByteArray flagsWidthPrecision;
    char letter = 0;
    qsizetype length = 0; // characters of the format it used, "%" included
};

// Reads the conversion whose "%" stands at `at`. "%-8lld" gives "-8", the letter "d" and length 6;
// the "ll" is counted but not stored, because formatArgument() adds its own. Nothing is returned
// when the text ends early or the letter is unknown.
std::optional<Conversion> readConversion(const QString &format, qsizetype at)
{
    static const QByteArray flagsAndDigits("-+ #0123456789.");
    static const QByteArray lengthModifiers("hlLqjzt");
    static const QByteArray letters("@sdiuxXofFeEgGaAcp");
    Conversion conversion;
    qsizetype i = at + 1;
    while (i < format.size() && flagsAndDigits.contains(char(format.at(i).unicode())))
        conversion.flagsWidthPrecision += char(format.at(i++).unicode());
    while (i < format.size() && lengthModifiers.contains(char(format.at(i).unicode())))
        ++i;
    // The range check comes before the narrowing to char, which would turn U+0164 into "d".
    if (i >= format.size() || format.at(i).unicode() > 0x7f
        || !letters.contains(char(format.at(i).unicode())))
        return std::nullopt;
    conversion.letter = char(format.at(i).unicode());
    conversion.length = i + 1 - at;
    return conversion;
}

// Prints a number when the value converts to one, else falls back to its text, so "%d" with "abc"
// writes "abc". Flags, width and precision apply to the numeric conversions; text and "%c" ignore
// them.
QString formatArgument(const Conversion &conversion, const QVariant &value)
{
    // The length modifier must match the type passed to asprintf, hence the fixed "ll" for 64-bit
    // integers: "%08x" with 255 runs as "%08llx" and gives "000000ff".
    const QByteArray spec = '%' + conversion.flagsWidthPrecision;
    bool ok = false;
    switch (conversion.letter) {
    case 'd':
    case 'i': {
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return QString::asprintf((spec + "lld").constData(), number);
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        const qulonglong number = value.toULongLong(&ok);
        if (ok)
            return QString::asprintf((spec + "ll" + conversion.letter).constData(), number);
        break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        const double number = value.toDouble(&ok);
        if (ok)
            return QString::asprintf((spec + conversion.letter).constData(), number);
        break;
    }
    case 'c':
        // A string stays text even if it looks like a number; other values are taken as a UTF-16
        // code, so 65 gives "A".
        if (value.typeId() != QMetaType::QString) {
            const uint code = value.toUInt(&ok);
            if (ok)
                return QString(QChar(char16_t(code)));
        }
        break;
    default:
        break;
    }
    return value.toString();
}
} // namespace

// The local static is initialised once even when several threads make the first call together.
QebLog &QebLog::sharedObject()
{
    static QebLog *shared = new QebLog(); // never released: logging works until exit
    return *shared;
}

// An override that is not a number or lies outside 0 to 255 is ignored and the default stays. With
// 0, fatal lines alone reach the console.
QebLog::QebLog()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("FOLVARA_LOG_LEVEL", &ok);
    if (ok && fromEnv >= 0 && fromEnv <= 255)
        m_consoleLevel = static_cast<std::uint8_t>(fromEnv);
}

// Delegates first so that the environment override applies here too. Opening at once takes the
// state out of waitingForApplication, so openFileIfDueLocked() will not replace the given folder
// and name.
QebLog::QebLog(const QString &logFolder, const QString &baseName) : QebLog()
{
    QMutexLocker locker(&m_fileLock);
    m_folder = logFolder;
    m_baseName = baseName;
    openFileLocked();
}

QebLog::~QebLog()
{
    QMutexLocker locker(&m_fileLock);
    m_file.close();
}

// The caller holds m_fileLock. Until the application object exists the state stays as it is and
// lines skip the file; after that there is one attempt, whose failure is final for this logger.
void QebLog::openFileIfDueLocked()
{
    if (m_fileState != FileState::waitingForApplication || !QCoreApplication::instance())
        return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) {
        m_fileState = FileState::none;
        return;
    }
    m_folder = data + QStringLiteral("/Logs");
    // The application name may contain "/", which would otherwise point into another folder.
    m_baseName = sanitizedFileNameComponent(QCoreApplication::applicationName());
    if (m_baseName.isEmpty())
        m_baseName = QStringLiteral("app");
    openFileLocked();
}

// The caller holds m_fileLock and has set m_folder and m_baseName.
void QebLog::openFileLocked()
{
    // Set before the early returns, so that a failure at any step below leaves the logger without
    // a file.
    m_fileState = FileState::none;
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return;
    const QString current = m_folder + QLatin1Char('/') + m_baseName + QStringLiteral(".log");
    const QString previous = m_folder + QLatin1Char('/') + m_baseName + QStringLiteral("-prev.log");
    // Keep exactly one earlier run; both steps fail harmlessly on the first run.
    QFile::remove(previous);
    // QFile::rename does not overwrite, so the older file has to be gone by now. The rename must
    // also precede the opening below, which truncates the current file.
    QFile::rename(current, previous);
    m_file.setFileName(current);
    // Unbuffered: each line reaches the system in one write, so a crash loses none.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        m_fileState = FileState::open;
}

// The line is built before a lock is taken, which keeps the locked parts short. As console and
// file are locked in turn, lines of two threads may appear in a different order in each.
void QebLog::write(const QebLogEntry &entry)
{
    const QByteArray line = formatLine(entry);
    if (entry.fatal || entry.level <= m_consoleLevel) {
        QMutexLocker locker(&consoleLock);
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    QMutexLocker locker(&m_fileLock);
    // Has to run before the state is tested, as it may change it to open for this very line.
    openFileIfDueLocked();
    if (m_fileState == FileState::open && (entry.fatal || entry.level <= m_fileLevel))
        m_file.write(line);
}

// Works on a snapshot of the list, so a handler may add or remove handlers without a deadlock. One
// removed meanwhile can still receive this entry, and the snapshot keeps it alive until then.
void QebLog::dispatch(const QebLogEntry &entry)
{
    // The nested line is not lost: logLevel() and logFatal() have already written it to the
    // console and file, subject to level.
    if (dispatchingOnThisThread)
        return;
    std::shared_ptr<const HandlerList> handlers;
    {
        QMutexLocker locker(&m_handlerLock);
        handlers = m_handlers;
    }
    if (handlers->empty())
        return;
    dispatchingOnThisThread = true;
    for (const auto &handler : *handlers) {
        // Catching inside the loop lets the remaining handlers run and makes sure the flag below
        // is cleared; left set, it would silence the handlers on this thread for good.
        try {
            handler->log(entry);
        } catch (...) {
            // Logging never fails towards the caller.
        }
    }
    dispatchingOnThisThread = false;
}

void QebLog::logLevel(std::uint8_t level, const char *file, const char *function, int line,
                      const std::optional<QString> &context, const QString &message)
{
    if (level == 0) // "off" is never a message level
        return;
    // Null names become "", so handlers can read both pointers without a check.
    const QebLogEntry entry {level, false,   file ? file : "", function ? function : "",
                             line,  context, message};
    write(entry);
    dispatch(entry);
}

void QebLog::logFatal(const char *file, const char *function, int line,
                      const std::optional<QString> &context, const QString &message)
{
    const QebLogEntry entry {1,    true,    file ? file : "", function ? function : "",
                             line, context, message};
    write(entry);
    dispatch(entry);
    flush();
}

void QebLog::logAssertion(const QString &message, const char *expression, const char *file,
                          int line, const char *function)
{
    const QString text = QStringLiteral("Assertion failure: %1 (%2) in %3 at %4:%5\n%6")
                             .arg(message, QString::fromUtf8(expression),
                                  QString::fromUtf8(function), QString::fromUtf8(file))
                             .arg(line)
                             .arg(callStack());
    // Level 3 prints as "WARN" and passes both default thresholds, 3 for the console and 31 for
    // the file.
    logLevel(3, file, function, line, std::nullopt, text);
}

void QebLog::flush()
{
    {
        QMutexLocker locker(&consoleLock);
        std::fflush(stderr);
    }
    QMutexLocker locker(&m_fileLock);
    if (m_fileState == FileState::open)
        m_file.flush();
}

// Replaces the list with an extended copy instead of changing it, because dispatch() may be
// walking the old one without the lock. Null is ignored, and duplicates are recognised by address.
void QebLog::addHandler(std::shared_ptr<QebLogHandler> handler)
{
    if (!handler)
        return;
    QMutexLocker locker(&m_handlerLock);
    for (const auto &existing : *m_handlers) {
        if (existing.get() == handler.get())
            return;
    }
    auto next = std::make_shared<HandlerList>(*m_handlers);
    next->push_back(std::move(handler));
    m_handlers = std::move(next);
}

// Copies and swaps as addHandler() does. A pointer that is not in the list changes nothing.
void QebLog::removeHandler(const QebLogHandler *handler)
{
    QMutexLocker locker(&m_handlerLock);
    auto next = std::make_shared<HandlerList>(*m_handlers);
    std::erase_if(*next, [&](const auto &h) { return h.get() == handler; });
    m_handlers = std::move(next);
}

// May itself open and rotate the files when that is due, so the path is known before the first
// line. It depends on the folder alone and is returned even if the file could not be opened.
QString QebLog::currentLogFilePath()
{
    QMutexLocker locker(&m_fileLock);
    openFileIfDueLocked();
    return m_folder.isEmpty() ? QString()
                              : m_folder + QLatin1Char('/') + m_baseName + QStringLiteral(".log");
}

QString QebLog::previousLogFilePath()
{
    QMutexLocker locker(&m_fileLock);
    openFileIfDueLocked();
    return m_folder.isEmpty()
        ? QString()
        : m_folder + QLatin1Char('/') + m_baseName + QStringLiteral("-prev.log");
}

// Copies plain text and replaces conversions in argument order. "%5.1f%%" with 2.5 gives "  2.5%".
// A blank counts as a flag, so "5% done" contains the conversion "% d"; a literal per cent sign
// before text needs "%%".
QString QebLog::formatMessage(const QString &format, const std::vector<QebFormatArgument> &args)
{
    QString result;
    result.reserve(format.size());
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != QLatin1Char('%')) {
            result += format.at(i);
            continue;
        }
        if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        const auto conversion = readConversion(format, i);
        if (!conversion) {
            // Just the "%" is copied and no argument is used up; the characters after it follow as
            // plain text.
            result += format.at(i);
            continue;
        }
        result += next < args.size() ? formatArgument(*conversion, args[next].value())
                                     : QStringLiteral("(null)");
        ++next;
        // One less than the length, since the loop adds the last step.
        i += conversion->length - 1;
    }
    return result;
}

// Records at most 64 frames. Frame 0 is this function, so the loop starts at 1 and numbers the
// caller "#0".
QString QebLog::callStack()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    for (int i = 1; i < count; ++i)
        lines += QStringLiteral("#%1 %2").arg(i - 1).arg(demangledFrame(symbols[i]));
    // backtrace_symbols returns one block holding the array and its strings, so a single free
    // releases both.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace platform
