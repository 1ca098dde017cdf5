/*
 * Tests a logger that writes to a current file, keeps the run before it in a second file and
 * passes entries to registered handlers. Tests build their own logger on a temporary folder, or
 * use the shared one, then compare the file text with the entries a Recorder has collected. The
 * file filters by level while handlers do not, so several tests check both sides. The last test
 * covers the printf-like formatting that produces messages.
 */
#include "Platform/Foundation/qeb-log.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

using platform::QebLog;
using platform::QebLogEntry;

namespace {
// A file that cannot be opened gives the same empty text as an empty file, so a check for absence
// has to use QFile::exists.
QString contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Recorder : platform::QebLogHandler
{
    void log(const QebLogEntry &entry) override
    {
        // Stored before the hook runs, so a hook that logs again finds its own entry already
        // recorded. The check below is needed because calling an empty std::function throws.
        entries.push_back(entry);
        if (onLog)
            onLog();
    }
    std::vector<QebLogEntry> entries;
    std::function<void()> onLog;
};

// Registers a recorder on a logger for the life of the scope.
struct ScopedRecorder
{
    // In the body, log means the parameter, which is the same logger as the member. The recorder
    // is already built by then, because default member initialisers run before the constructor's
    // body.
    explicit ScopedRecorder(QebLog &log) : log(log) { log.addHandler(recorder); }
    // Needed above all for the shared logger, which outlives the test and would otherwise go on
    // feeding this recorder.
    ~ScopedRecorder() { log.removeHandler(recorder.get()); }
    QebLog &log;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};
} // namespace

TEST(QebLog, EachStartMovesTheLastRunToThePreviousFile)
{
    const QString folder = testenv::makeTempFolder() + QStringLiteral("/Logs");
    QString current;
    QString previous;
    {
        QebLog first(folder, QStringLiteral("folvara"));
        current = first.currentLogFilePath();
        previous = first.previousLogFilePath();
        first.logLevel(31, __FILE__, "run", 1, std::nullopt, QStringLiteral("first run"));
        first.logLevel(127, __FILE__, "run", 2, std::nullopt, QStringLiteral("too verbose"));
        // The folder is new, so the first start has no earlier run to move.
        EXPECT_FALSE(QFile::exists(previous));
        EXPECT_TRUE(contents(current).contains(QStringLiteral("first run")));
    }
    EXPECT_EQ(current, folder + QStringLiteral("/folvara.log"));
    EXPECT_EQ(previous, folder + QStringLiteral("/folvara-prev.log"));
    EXPECT_FALSE(contents(current).contains(QStringLiteral("too verbose")));
    {
        QebLog second(folder, QStringLiteral("folvara"));
        EXPECT_TRUE(contents(previous).contains(QStringLiteral("first run")));
        // The move leaves the second run with an empty current file, not one that continues the
        // first.
        EXPECT_EQ(contents(current), QString());
        second.logLevel(1, __FILE__, "run", 3, QStringLiteral("ctx"), QStringLiteral("second"));
    }
    // The third start replaces the previous file with the second run's text, so only one earlier
    // run is kept and the first is gone.
    QebLog third(folder, QStringLiteral("folvara"));
    EXPECT_FALSE(contents(previous).contains(QStringLiteral("first run")));
    const QString line = contents(previous);
    // The full path from __FILE__ is cut down to the file name, and the context appears in square
    // brackets before the message.
    EXPECT_TRUE(line.contains(QStringLiteral("ERROR qeb-log-test.cpp:3 run: [ctx] second")))
        << line.toStdString();
}

TEST(QebLog, SharedLoggerWritesBelowTheApplicationDataFolder)
{
    QebLog &log = QebLog::sharedObject();
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/Logs/") + QCoreApplication::applicationName();
    EXPECT_EQ(log.currentLogFilePath(), expected + QStringLiteral(".log"));
    EXPECT_EQ(log.previousLogFilePath(), expected + QStringLiteral("-prev.log"));
    log.log(3, QStringLiteral("shared logger line"));
    EXPECT_TRUE(contents(log.currentLogFilePath()).contains(QStringLiteral("shared logger line")));
}

TEST(QebLog, HandlersSeeEveryLevelAndMayLogWithoutRecursion)
{
    QebLog log(testenv::makeTempFolder(), QStringLiteral("h"));
    ScopedRecorder scope(log);
    log.addHandler(scope.recorder); // twice: still one entry
    // The inner line would come back to this same handler and log again without end. The logger
    // has to break that loop, which the single recorded entry below proves.
    scope.recorder->onLog = [&] { log.log(3, QStringLiteral("from inside the handler")); };
    log.logLevel(127, "f.cpp", "fn", 9, std::nullopt, QStringLiteral("debug line"));
    ASSERT_EQ(scope.recorder->entries.size(), 1u);
    const QebLogEntry &entry = scope.recorder->entries.front();
    EXPECT_EQ(entry.level, 127);
    EXPECT_FALSE(entry.fatal);
    EXPECT_STREQ(entry.file, "f.cpp");
    EXPECT_STREQ(entry.function, "fn");
    EXPECT_EQ(entry.line, 9);
    EXPECT_EQ(entry.message, "debug line");
    // The handler's own line still reached the file.
    EXPECT_TRUE(contents(log.currentLogFilePath()).contains(QStringLiteral("from inside")));

    // The scope's destructor will ask for the same removal again, so removeHandler has to accept a
    // handler that is already gone.
    log.removeHandler(scope.recorder.get());
    log.log(1, QStringLiteral("after removal"));
    EXPECT_EQ(scope.recorder->entries.size(), 1u);
}

TEST(QebLog, FatalIsAlwaysWrittenAndMarked)
{
    QebLog log(testenv::makeTempFolder(), QStringLiteral("f"));
    // Shuts even level 1 out of the file. The fatal entry also carries level 1, so its presence in
    // the file shows that the fatal mark, not the level, lets it through.
    log.setFileLevel(0);
    ScopedRecorder scope(log);
    log.logFatal("QKToken", "+[QKToken stringForObject:withTemplate:]", 237, std::nullopt,
                 QStringLiteral("no such key"));
    log.log(1, QStringLiteral("filtered error"));
    // The file level does not apply to handlers, so the recorder also gets the error that the file
    // leaves out.
    ASSERT_EQ(scope.recorder->entries.size(), 2u);
    EXPECT_TRUE(scope.recorder->entries[0].fatal);
    EXPECT_EQ(scope.recorder->entries[0].level, 1);
    const QString text = contents(log.currentLogFilePath());
    EXPECT_TRUE(text.contains(
        QStringLiteral("FATAL QKToken:237 +[QKToken stringForObject:withTemplate:]: no such key")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("filtered error")));
}

TEST(QebLog, FailedAssertionIsLoggedWithItsCallStackAndExecutionGoesOn)
{
    ScopedRecorder scope(QebLog::sharedObject());
    // Has to stay directly above the assertion, because the expected line is this one plus one.
    const int expectedLine = __LINE__ + 1;
    // The macro gives back the value of its condition, so a caller can act on a failure; control
    // returns here in both cases.
    const bool held = QEB_ASSERT(1 + 1 == 3, QStringLiteral("arithmetic broke"));
    EXPECT_FALSE(held);
    EXPECT_TRUE(QEB_ASSERT(2 > 1, QStringLiteral("not logged")));
    // The assertion that held has added no entry.
    ASSERT_EQ(scope.recorder->entries.size(), 1u);
    const QebLogEntry &entry = scope.recorder->entries.front();
    EXPECT_EQ(entry.level, 3);
    EXPECT_EQ(entry.line, expectedLine);
    EXPECT_TRUE(QString::fromUtf8(entry.file).endsWith(QStringLiteral("qeb-log-test.cpp")));
    // GoogleTest turns each TEST body into a method named TestBody, which is the function the
    // macro is used in.
    EXPECT_TRUE(QString::fromUtf8(entry.function).contains(QStringLiteral("TestBody")));
    const QString &m = entry.message;
    EXPECT_TRUE(m.contains(QStringLiteral("arithmetic broke"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("1 + 1 == 3")));
    EXPECT_TRUE(m.contains(QStringLiteral("qeb-log-test.cpp:%1").arg(expectedLine)));
    EXPECT_TRUE(m.contains(QStringLiteral("\n#0 "))); // the call stack follows
    EXPECT_TRUE(m.contains(QStringLiteral("platform::QebLog::logAssertion")));
}

TEST(QebLog, FormatCalls)
{
    struct Case
    {
        QString format;
        std::vector<platform::QebFormatArgument> args;
        QString expected;
    };
    // Arguments are taken in order, and text passed to %d is printed as it stands. In the width
    // row, 7 is padded to five places, 1 is left-aligned in three and 5 is zero-filled to three,
    // giving "    7|1  |005". A conversion without an argument yields (null), and an unknown one
    // is copied unchanged.
    const Case cases[] = {
        {"Error scheduling notification: %@",
         {QStringLiteral("denied")},
         "Error scheduling notification: denied"},
        {"%@ app started", {"Folvara"}, "Folvara app started"},
        {"  CPUs:      %d", {8}, "  CPUs:      8"},
        {"%5d|%-3d|%03ld", {7, 1, 5}, "    7|1  |005"},
        {"%.2f%% of %s", {12.5, std::string("total")}, "12.50% of total"},
        {"%@:%@", {QStringLiteral("file"), 42}, "file:42"},
        {"%x %lu", {255, 3u}, "ff 3"},
        {"%d is text", {QStringLiteral("abc")}, "abc is text"},
        {"missing %@ and %d", {QStringLiteral("one")}, "missing one and (null)"},
        {"not a conversion: %y %", {}, "not a conversion: %y %"},
        {"%@", {true}, "true"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QebLog::formatMessage(c.format, c.args), c.expected) << c.format.toStdString();

    QebLog log(testenv::makeTempFolder(), QStringLiteral("fmt"));
    ScopedRecorder scope(log);
    // Formatting takes place before the entry reaches the handlers, so they receive the finished
    // message and not the pattern.
    log.logLevelFormat(31, "App.m", "-[App start]", 5, std::nullopt, QStringLiteral("%@ has %d"),
                       QStringLiteral("Box"), 3);
    ASSERT_EQ(scope.recorder->entries.size(), 1u);
    EXPECT_EQ(scope.recorder->entries.front().message, "Box has 3");
}
