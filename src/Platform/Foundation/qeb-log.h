#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

// One log call as the handlers of QebLog see it. `fatal` marks logFatal() calls, which carry
// level 1 (error) so that level-based handlers treat them as errors.
struct QebLogEntry
{
    std::uint8_t level = 0;
    bool fatal = false;
    const char *file = "";
    const char *function = "";
    int line = 0;
    std::optional<QString> context;
    QString message;
};

// Receives every call of the logger it is added to, whatever its level, synchronously on the
// logging thread. A handler that logs from inside log() is not called again for that line.
class QebLogHandler
{
public:
    virtual ~QebLogHandler() = default;
    virtual void log(const QebLogEntry &entry) = 0;
};

// One argument of a format call: its text form, plus the number for numeric conversions.
class QebFormatArgument
{
public:
    QebFormatArgument(const QString &text) : m_value(text) { }
    QebFormatArgument(const char *text) : m_value(QString::fromUtf8(text)) { }
    QebFormatArgument(const std::string &text) : m_value(QString::fromStdString(text)) { }
    QebFormatArgument(const QVariant &value) : m_value(value) { }
    QebFormatArgument(const std::exception &error) : m_value(QString::fromUtf8(error.what())) { }
    template<class T>
    requires std::is_arithmetic_v<T> QebFormatArgument(T number)
        : m_value(QVariant::fromValue(number))
    { }
    template<class T>
    requires requires(const T &t)
    {
        {
            t.toString()
            } -> std::convertible_to<QString>;
    }
    QebFormatArgument(const T &value) : m_value(value.toString()) { }

    const QVariant &value() const { return m_value; }

private:
    QVariant m_value;
};

// The in-house logger: the end of the application's log hub and the direct logger of older
// code. Accepts calls from any thread.
//
// Output: lines up to consoleLevel() go to standard error; lines up to fileLevel() go to the
// current log file. The shared logger keeps its files in "Logs" below the application's data
// folder, named after the application ("<name>.log", and "<name>-prev.log" for the previous
// run); it opens them at its first line once the application object exists, and opening moves
// the last run's file to the previous name (rotation at start). Every handler sees every call.
class QebLog
{
public:
    static QebLog &sharedObject();

    // A logger writing into `logFolder` (created when missing) as "<baseName>.log", rotating
    // at once. The shared logger is the one the program uses; this is for tools and tests.
    QebLog(const QString &logFolder, const QString &baseName);
    ~QebLog();
    QebLog(const QebLog &) = delete;
    QebLog &operator=(const QebLog &) = delete;

    void logLevel(std::uint8_t level, const char *file, const char *function, int line,
                  const std::optional<QString> &context, const QString &message);

    // The format form of older code: "%@" takes any argument as text, "%s" text, "%d", "%i",
    // "%u", "%x", "%f", "%g", "%e" (with flags, width, precision and length modifiers) a number,
    // "%%" a per cent sign. A missing argument writes "(null)"; extra arguments are ignored.
    template<class... Args>
    void logLevelFormat(std::uint8_t level, const char *file, const char *function, int line,
                        const std::optional<QString> &context, const QString &format,
                        const Args &...args)
    {
        const std::vector<QebFormatArgument> list {QebFormatArgument(args)...};
        logLevel(level, file, function, line, context, formatMessage(format, list));
    }

    // Always written (console, file and handlers, as level 1 marked fatal) and flushed; the
    // program goes on.
    void logFatal(const char *file, const char *function, int line,
                  const std::optional<QString> &context, const QString &message);

    // A failed assertion: logged at level 3 with the message, the expression, file, line,
    // function and the call stack. Execution goes on (see QEB_ASSERT).
    void logAssertion(const QString &message, const char *expression, const char *file, int line,
                      const char *function);

    // Convenience for platform code: logs with the caller's position and no context.
    void log(std::uint8_t level, const QString &message,
             std::source_location at = std::source_location::current())
    {
        logLevel(level, at.file_name(), at.function_name(), int(at.line()), std::nullopt, message);
    }

    void flush();

    // The handler collection. Adding the same object twice keeps one entry.
    void addHandler(std::shared_ptr<QebLogHandler> handler);
    void removeHandler(const QebLogHandler *handler);

    // Paths of the current and the previous log file; empty when the logger has no file
    // folder. The previous file exists only when an earlier run left one.
    QString currentLogFilePath();
    QString previousLogFilePath();

    // Levels up to this one are written to standard error (default 3, warnings; the
    // environment variable FOLVARA_LOG_LEVEL overrides it).
    std::uint8_t consoleLevel() const { return m_consoleLevel; }
    void setConsoleLevel(std::uint8_t level) { m_consoleLevel = level; }
    // Levels up to this one are written to the log file (default 31, info).
    std::uint8_t fileLevel() const { return m_fileLevel; }
    void setFileLevel(std::uint8_t level) { m_fileLevel = level; }

    static QString formatMessage(const QString &format, const std::vector<QebFormatArgument> &args);
    // The current thread's call stack, one demangled frame a line, without this function.
    static QString callStack();

private:
    QebLog();
    enum class FileState { waitingForApplication, open, none };

    void write(const QebLogEntry &entry);
    void dispatch(const QebLogEntry &entry);
    void openFileLocked();
    void openFileIfDueLocked();

    std::atomic<std::uint8_t> m_consoleLevel = 3;
    std::atomic<std::uint8_t> m_fileLevel = 31;

    QMutex m_fileLock; // guards the fields below and each file write
    FileState m_fileState = FileState::waitingForApplication;
    QString m_folder;
    QString m_baseName;
    QFile m_file;

    using HandlerList = std::vector<std::shared_ptr<QebLogHandler>>;
    QMutex m_handlerLock;
    std::shared_ptr<const HandlerList> m_handlers = std::make_shared<HandlerList>();
};

} // namespace platform

// Checks `condition`; when it fails, logs the assertion through the shared logger and goes
// on. Evaluates to the condition's truth.
#define QEB_ASSERT(condition, message)                                                             \
    ((condition) ? true                                                                            \
                 : (platform::QebLog::sharedObject().logAssertion(                                 \
                        (message), #condition, __FILE__, __LINE__,                                 \
                        static_cast<const char *>(__PRETTY_FUNCTION__)),                           \
                    false))
