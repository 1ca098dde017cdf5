/*
 * Runs small fixture scripts through JavascriptApi and checks its three ways of calling a script
 * function: synchronous, asynchronous with a completion handler, and blocking until a promise
 * settles. Results are compared together with the exact log lines, since many failures show in the
 * return value only as an empty optional. Blocking calls go through offMainThread because they are
 * refused on the main thread, and asynchronous outcomes are collected by OutcomeRecorder. Further
 * tests cover script loading, time budgets, settling from a second thread and the log function
 * offered to scripts.
 */
#include "Javascript/javascript-api.h"
#include "Javascript/off-main-thread.h"
#include "Javascript/qt-printers.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "support/hang-guard.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <QMutex>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <semaphore>

using namespace std::chrono_literals;

namespace {
const QString engineTest = QStringLiteral("engine-test");

QString fixtureText(const QString &name)
{
    return QString::fromUtf8(testenv::fixtureBytes(QStringLiteral("script/") + name));
}

bool contains(const QStringList &lines, const QString &text)
{
    return lines.contains(text);
}

// Waits for the outcomes of asynchronous calls, which arrive on the context's thread.
class OutcomeRecorder
{
public:
    // The handler keeps a pointer to this recorder, so the recorder must outlive every call it was
    // given to. One recorder can serve several calls in turn.
    JavascriptApi::Completion completion()
    {
        return [this](const JavascriptOutcome &outcome) {
            // The outcome is stored before the semaphore is released, so a woken next() finds it
            // in the list.
            QMutexLocker locker(&m_lock);
            m_outcomes.push_back(outcome);
            m_arrived.release();
        };
    }
    // Takes the oldest outcome out of the list, so successive calls give the outcomes in order of
    // arrival. After a timeout the test has already failed, and an error outcome is returned so
    // that the caller still has something to inspect.
    JavascriptOutcome next()
    {
        // A bound, so that a lost outcome fails the test instead of hanging it.
        EXPECT_TRUE(m_arrived.try_acquire_for(10s));
        QMutexLocker locker(&m_lock);
        if (m_outcomes.empty())
            return JavascriptError(JavascriptError::Code::error, QStringLiteral("no outcome"));
        JavascriptOutcome outcome = m_outcomes.front();
        m_outcomes.erase(m_outcomes.begin());
        return outcome;
    }

private:
    // Guards m_outcomes, which the completion handler fills while the test's thread may be reading
    // it.
    QMutex m_lock;
    std::vector<JavascriptOutcome> m_outcomes;
    // Counts the outcomes that have arrived and have not yet been taken by next().
    std::counting_semaphore<> m_arrived {0};
};

// Gives null when the outcome holds a value. The pointer leads into the outcome passed in, so it
// is valid only as long as that outcome lives and is not reassigned.
const JavascriptError *errorOf(const JavascriptOutcome &outcome)
{
    return std::get_if<JavascriptError>(&outcome);
}
} // namespace

TEST(JavascriptScriptTest, LoadsGzipAndZlibResourcesOnceAndRefusesBadOnes)
{
    const std::optional<QString> text = JavascriptApi::getScript(engineTest);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, fixtureText(QStringLiteral("engine-test.js")));
    // The second lookup answers the cached text itself.
    EXPECT_EQ(JavascriptApi::getScript(engineTest)->constData(), text->constData());
    EXPECT_EQ(JavascriptApi::getScript(QStringLiteral("zlib-stream")),
              fixtureText(QStringLiteral("zlib-stream.js")));

    LogCapture log;
    EXPECT_FALSE(JavascriptApi::getScript(QStringLiteral("not-compressed")));
    EXPECT_FALSE(JavascriptApi::getScript(QStringLiteral("not-utf8")));
    EXPECT_FALSE(JavascriptApi::getScript(QStringLiteral("missing")));
    // Failures are not cached: the resource is looked up again.
    EXPECT_FALSE(JavascriptApi::getScript(QStringLiteral("missing")));

    // The kinds of failure log at different levels: data that cannot be decompressed gives the one
    // warning, while bad UTF-8 and the two lookups of the missing resource give the three errors.
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#js error getScript: ")));
    const QStringList errors = log.messages(VqLogLevel_error);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0],
              QStringLiteral("#js Failed to decode script as UTF-8 for not-utf8 with 17 "
                             "bytes"));
    EXPECT_TRUE(errors[1].startsWith(
        QStringLiteral("#js Failed to find script resource missing.bin in bundle ")));
    // The second lookup of the missing resource repeats the whole error, which shows that it was
    // really tried again.
    EXPECT_EQ(errors[2], errors[1]);
}

TEST(JavascriptApiTest, ObjectWithoutScriptReportsEveryFunctionAsMissing)
{
    LogCapture log;
    JavascriptApi api(QStringLiteral("missing"), QStringLiteral("js-missing"));
    EXPECT_FALSE(api.isInitialized());
    const QStringList errors = log.messages(VqLogLevel_error);
    // Construction does not throw. It logs the failed lookup and then a line of its own, and
    // leaves an object on which calls fail one by one.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("#js Failed to find script resource")));
    EXPECT_EQ(errors[1], QStringLiteral("#js No script found for missing"));

    EXPECT_FALSE(api.call(QStringLiteral("hostEcho"), {}));
    EXPECT_TRUE(contains(log.messages(VqLogLevel_warning),
                         QStringLiteral("#js Method with name hostEcho not found")));

    // The asynchronous call still delivers exactly one outcome when the function is missing, so a
    // caller waiting for its handler is not left hanging.
    OutcomeRecorder outcomes;
    api.callAsyncWithCompletionHandler(QStringLiteral("hostEcho"), {}, outcomes.completion());
    const JavascriptOutcome outcome = outcomes.next();
    ASSERT_TRUE(errorOf(outcome));
    EXPECT_EQ(errorOf(outcome)->code(), JavascriptError::Code::error);
    EXPECT_EQ(errorOf(outcome)->message(),
              QStringLiteral("JavaScript method 'hostEcho' not found"));

    // The blocking call words its warning differently from the synchronous one, so both texts are
    // checked.
    EXPECT_FALSE(offMainThread(
        [&] { return api.callBlockingReturningObject(QStringLiteral("hostEcho"), {}); }));
    EXPECT_TRUE(contains(log.messages(VqLogLevel_warning),
                         QStringLiteral("#js JavaScript method 'hostEcho' not found in context")));
}

TEST(JavascriptApiTest, ScriptThatDoesNotParseLeavesNoFunctions)
{
    LogCapture log;
    JavascriptApi api(QStringLiteral("broken-syntax"), QStringLiteral("js-broken"));
    EXPECT_FALSE(api.isInitialized());

    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("#js runtime exception: SyntaxError")));
    // The text after the prefix is the exception itself. Both error lines must end with it, so the
    // test need not know the engine's exact wording of the syntax error.
    const QString exception = warnings[0].mid(QStringLiteral("#js runtime exception: ").size());
    EXPECT_EQ(log.messages(VqLogLevel_error),
              QStringList({QStringLiteral("#js JavaScript initialization failed due to syntax "
                                          "error: ")
                               + exception,
                           QStringLiteral("#js Failed to evaluate JavaScript for broken-syntax: ")
                               + exception}));
    EXPECT_FALSE(api.call(QStringLiteral("hostBroken"), {}));
}

TEST(JavascriptApiTest, SynchronousCallTakesJsonTextAndConfigurationAndAnswersObject)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    ASSERT_TRUE(api.isInitialized());
    // The text mixes a fraction, an array with null and a boolean, a nested object and a character
    // outside ASCII, so a loss in the conversion to or from the script would show.
    const QString json
        = QStringLiteral(R"({"gross":12.5,"items":[1,"two",null,true],"nested":{"text":"März"}})");
    // The null pointer stands for JavaScript null and must come back as such; the map comparison
    // below would notice if the key were dropped or its value changed.
    const QVariantMap config {
        {QStringLiteral("currency"), QStringLiteral("EUR")},
        {QStringLiteral("taxRates"), QVariantList {19, 7}},
        {QStringLiteral("preferMDY"), false},
        {QStringLiteral("maxPages"), QVariant::fromValue(nullptr)},
    };

    const std::optional<QVariantMap> result = api.call(QStringLiteral("hostEcho"), {json, config});
    ASSERT_TRUE(result);
    // Both sides are turned into JSON text before the comparison, so it concerns the values and
    // not the C++ types that hold them.
    EXPECT_EQ(vqJSONString(result->value(QStringLiteral("input"))),
              vqJSONString(vqJSONParse(json.toUtf8())));
    EXPECT_EQ(result->value(QStringLiteral("json")).toString(), json);
    EXPECT_EQ(result->value(QStringLiteral("config")).toMap(), config);
    EXPECT_EQ(result->value(QStringLiteral("configKeys")).toStringList(),
              QStringList({"currency", "maxPages", "preferMDY", "taxRates"}));

    // The context keeps the script's globals from call to call.
    EXPECT_EQ(result->value(QStringLiteral("callCount")).toLongLong(), 1);
    EXPECT_EQ(api.call(QStringLiteral("hostEcho"), {json, config})
                  ->value(QStringLiteral("callCount"))
                  .toLongLong(),
              2);
    // Every object has a context of its own.
    JavascriptApi second(engineTest, QStringLiteral("js-test"));
    EXPECT_EQ(second.call(QStringLiteral("hostEcho"), {json, config})
                  ->value(QStringLiteral("callCount"))
                  .toLongLong(),
              1);
}

TEST(JavascriptApiTest, SynchronousCallWithoutObjectResultGivesNone)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    LogCapture log;

    EXPECT_FALSE(api.call(QStringLiteral("hostNumber"), {}));
    EXPECT_TRUE(log.lines().isEmpty()); // a result that is no object is not logged

    EXPECT_FALSE(api.call(QStringLiteral("hostNothing"), {}));
    EXPECT_FALSE(api.call(QStringLiteral("hostNull"), {}));
    EXPECT_FALSE(api.call(QStringLiteral("hostThrows"), {}));
    // The exception is thrown in native code that the script calls. It must end as an empty result
    // with a warning, not travel out of call().
    EXPECT_FALSE(api.call(
        QStringLiteral("hostCallBack"),
        {QVariant::fromValue(platform::JSFunction {[](const platform::JSArguments &) -> QVariant {
             throw VqThrowException(QStringLiteral("native failure"));
         }}),
         1}));
    const QString noResult = QStringLiteral("#js Method with name %1 did not return a result");
    // The list is exact and in call order. A missing or null result gives one warning, a script
    // exception gives two because the call also ends without a result, and the native exception
    // gives only its own line.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList({noResult.arg("hostNothing"), noResult.arg("hostNull"),
                           QStringLiteral("#js runtime exception: Error: sync boom"),
                           noResult.arg("hostThrows"),
                           QStringLiteral("#js Error calling method hostCallBack: native "
                                          "failure")}));
    EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty());
}

TEST(JavascriptApiTest, AsynchronousCallReportsResolveRejectAndExceptions)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    LogCapture log;
    OutcomeRecorder outcomes;

    // The argument 21 comes back doubled as 42 through a promise that resolves later; whole
    // numbers arrive as qint64.
    api.callAsyncWithCompletionHandler(QStringLiteral("hostResolveLater"), {21},
                                       outcomes.completion());
    JavascriptOutcome outcome = outcomes.next();
    ASSERT_FALSE(errorOf(outcome));
    EXPECT_EQ(std::get<QVariant>(outcome).toMap(),
              QVariantMap({{QStringLiteral("doubled"), qint64(42)}}));

    struct Case
    {
        const char *function;
        QVariantList arguments;
        JavascriptError::Code code;
        QString message;
    };
    // Rejections carry the code reject and the script's own text, or "unknown rejection" when none
    // was given. Resolving with null and throwing carry the code error, so a caller can tell a
    // refusal by the script from a call that went wrong.
    const Case cases[] = {
        {"hostReject",
         {QStringLiteral("no invoice")},
         JavascriptError::Code::reject,
         QStringLiteral("no invoice")},
        {"hostRejectNothing",
         {},
         JavascriptError::Code::reject,
         QStringLiteral("unknown rejection")},
        {"hostResolveNull",
         {},
         JavascriptError::Code::error,
         QStringLiteral("JavaScript returned undefined or null")},
        {"hostThrowAsync", {}, JavascriptError::Code::error, QStringLiteral("Error: async boom")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        api.callAsyncWithCompletionHandler(QString::fromUtf8(c.function), c.arguments,
                                           outcomes.completion());
        outcome = outcomes.next();
        ASSERT_TRUE(errorOf(outcome));
        EXPECT_EQ(errorOf(outcome)->code(), c.code);
        EXPECT_EQ(errorOf(outcome)->message(), c.message);
    }
    // The two rejections are reported through the handler alone. Only the null result and the
    // exception leave a warning as well.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList({QStringLiteral("#js resolve called with undefined or null value"),
                           QStringLiteral("#js exception: Error: async boom")}));
}

TEST(JavascriptApiTest, BlockingCallWaitsForPromiseReactions)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    // Runs one blocking call on another thread and waits for its result, which is empty for every
    // kind of failure.
    const auto blocking = [&](const char *function, const QVariantList &arguments) {
        return offMainThread([&] {
            return api.callBlockingReturningObject(QString::fromUtf8(function), arguments);
        });
    };
    EXPECT_EQ(blocking("hostResolveNow", {7}), QVariantMap({{QStringLiteral("value"), qint64(7)}}));
    EXPECT_EQ(blocking("hostResolveLater", {21}),
              QVariantMap({{QStringLiteral("doubled"), qint64(42)}}));

    LogCapture log;
    EXPECT_FALSE(blocking("hostResolveNull", {}));
    EXPECT_FALSE(blocking("hostReject", {QStringLiteral("no invoice")}));
    EXPECT_FALSE(blocking("hostResolveNumber", {}));
    // Resolving with null warns twice, once from the resolve function and once from the waiting
    // call. A rejection warns once, and a promise resolved with a number gives an empty result
    // without a line, like a synchronous call whose result is no object.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList({QStringLiteral("#js resolve called with undefined or null value"),
                           QStringLiteral("#js Error: JavaScript returned undefined or null"),
                           QStringLiteral("#js Error: no invoice")}));
}

TEST(JavascriptApiTest, BlockingCallGivesUpAfterItsLimit)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    // The default is pinned here, then shortened for this object so that the test need not wait
    // ten seconds.
    EXPECT_EQ(JavascriptApi::timeBudget, 10s);
    api.setTimeBudget(200ms);
    LogCapture log;
    EXPECT_FALSE(offMainThread(
        [&] { return api.callBlockingReturningObject(QStringLiteral("hostNeverSettles"), {}); }));
    // The limit is printed in seconds, so 200 ms reads as 0.2.
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList(QStringLiteral("#js JavaScript method 'hostNeverSettles' timed out "
                                         "after 0.2 seconds")));
}

// Script code that loops is stopped when the budget has passed, in a synchronous call, in a
// blocking one and in a promise reaction; the context answers the next call as before.
TEST(JavascriptApiTest, ScriptCodeIsStoppedWhenItsBudgetHasPassed)
{
    // The four cases need about 0.3 seconds each, so 60 seconds leave ample room on a slow
    // machine.
    const testenv::HangGuard guard("script code that never ends", 60s);
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    api.setTimeBudget(300ms);
    // The flag picks the kind of call, and the expected text follows from it because the two kinds
    // word their timeout differently. The catching variant matters because a script must not be
    // able to outlive its budget by swallowing an exception.
    const struct
    {
        const char *function;
        bool blocking;
        const char *warning;
    } cases[] = {
        {"hostLoops", false, "#js Method with name hostLoops timed out after 0.3 seconds"},
        {"hostLoopsCatching", false,
         "#js Method with name hostLoopsCatching timed out after 0.3 seconds"},
        {"hostLoopsAsync", true,
         "#js JavaScript method 'hostLoopsAsync' timed out after 0.3 seconds"},
        {"hostLoopsInReaction", true,
         "#js JavaScript method 'hostLoopsInReaction' timed out after 0.3 seconds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        LogCapture log;
        const QString function = QString::fromUtf8(c.function);
        // Both kinds of call run on another thread here, so a case differs only in the function
        // and in the method used.
        const std::optional<QVariantMap> result = offMainThread([&] {
            return c.blocking ? api.callBlockingReturningObject(function, {})
                              : api.call(function, {});
        });
        EXPECT_FALSE(result);
        // A stopped script leaves exactly one warning: the interruption must not also appear as a
        // runtime exception or a missing result.
        EXPECT_EQ(log.messages(VqLogLevel_warning), QStringList(QString::fromUtf8(c.warning)));

        // A promise has to settle here, which shows that the interruption is lifted again and that
        // reactions still run after the stop.
        const std::optional<QVariantMap> after = offMainThread(
            [&] { return api.callBlockingReturningObject(QStringLiteral("hostResolveNow"), {7}); });
        EXPECT_EQ(after, QVariantMap({{QStringLiteral("value"), qint64(7)}}));
    }
}

TEST(JavascriptApiTest, BlockingCallEndsWhenAnotherThreadSettlesIt)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    // Released from inside the script function, so the test knows that the blocking call has
    // entered the script before it sends the second call.
    std::binary_semaphore stored {0};
    const platform::JSFunction storedCallback {[&](const platform::JSArguments &) -> QVariant {
        stored.release();
        return {};
    }};
    // The async policy forces a new thread. With the default policy the call could be deferred
    // until get(), and the wait for the semaphore below would then run out.
    std::future<std::optional<QVariantMap>> waiting = std::async(std::launch::async, [&] {
        return api.callBlockingReturningObject(QStringLiteral("hostStoreResolve"),
                                               {QVariant::fromValue(storedCallback)});
    });
    // If this fails and the test returns, the future's destructor still waits for the thread. The
    // future is declared after the object, the semaphore and the callback, so the references held
    // by the thread stay valid until then.
    ASSERT_TRUE(stored.try_acquire_for(10s));
    // The waiting call runs the context's events, so this call gets in and resolves it.
    const std::optional<QVariantMap> finish = offMainThread(
        [&] { return api.call(QStringLiteral("hostFinish"), {QStringLiteral("yes")}); });
    EXPECT_EQ(finish, QVariantMap({{QStringLiteral("done"), true}}));
    // The value given to hostFinish on one thread becomes the result of the call waiting on the
    // other.
    EXPECT_EQ(waiting.get(), QVariantMap({{QStringLiteral("finished"), QStringLiteral("yes")}}));
}

TEST(JavascriptApiTest, BlockingCallIsRefusedOnTheMainThread)
{
    JavascriptApi api(engineTest, QStringLiteral("js-test"));
    // Stays false only if the refusal comes before any script code runs; an empty result alone
    // would not show that.
    bool ran = false;
    const platform::JSFunction storedCallback {[&](const platform::JSArguments &) -> QVariant {
        ran = true;
        return {};
    }};
    LogCapture log;
    EXPECT_FALSE(api.callBlockingReturningObject(QStringLiteral("hostStoreResolve"),
                                                 {QVariant::fromValue(storedCallback)}));
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList(QStringLiteral("#js callBlockingReturningObject should not be called on "
                                         "the main thread!")));
}

namespace {
// Records the file, function, line and context of every log line.
struct PositionRecorder : VqLogHandler
{
    struct Line
    {
        VqLogLevel level;
        QString file;
        QString function;
        int line;
        std::optional<QString> context;
        QString message;
    };
    // Log lines may come from any thread, so the list is filled under the lock. The trailing
    // variant is not recorded.
    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &) override
    {
        QMutexLocker locker(&lock);
        lines.push_back(
            {level, QString::fromUtf8(file), QString::fromUtf8(function), line, context, message});
    }
    void flush() override { }
    QMutex lock;
    std::vector<Line> lines;
};
} // namespace

TEST(JavascriptApiTest, NativeLogFunctionWritesToTheHubWithTruncatedLevel)
{
    // The hub is given shared ownership, while the test keeps its own pointer to read the lines
    // after the handler has been removed.
    const auto recorder = std::make_shared<PositionRecorder>();
    VqLogHub::shared().addHandler(recorder);
    {
        JavascriptApi named(engineTest, QStringLiteral("js-test"));
        JavascriptApi unnamed(engineTest, std::nullopt);
        {
            // Drops what was recorded while the two objects were being constructed.
            QMutexLocker locker(&recorder->lock);
            recorder->lines.clear();
        }
        // hostLog must give an object even when its arguments are unusable, so a skipped line does
        // not make the call fail.
        const auto log = [](JavascriptApi &api, QVariantList arguments) {
            EXPECT_TRUE(api.call(QStringLiteral("hostLog"), arguments));
        };
        // The level is cut to a whole number and then to eight bits: 300 becomes 300 - 256 = 44,
        // -1 becomes 255 and 31.9 becomes 31.
        log(named, {7, QStringLiteral("#feature"), QStringLiteral("seven")});
        log(named, {300, QStringLiteral("#feature"), QStringLiteral("wrapped")});
        log(named, {-1, QStringLiteral("#feature"), QStringLiteral("negative")});
        log(named, {31.9, QStringLiteral("#feature"), QStringLiteral("fraction")});
        log(unnamed, {31, QStringLiteral("#other"), QStringLiteral("unnamed")});
        // Arguments that are no number or no text log nothing.
        log(named, {QStringLiteral("7"), QStringLiteral("#feature"), QStringLiteral("skip")});
        log(named, {7, QVariant(), QStringLiteral("skip")});
        log(named, {7, QStringLiteral("#feature")});
    }
    // Both objects are gone and the handler is removed before the lines are read, which is why the
    // loop below takes no lock.
    VqLogHub::shared().removeHandler(recorder.get());

    std::vector<PositionRecorder::Line> lines;
    // The API's own messages start with #js and are left out. Of the eight calls above, five
    // should have logged.
    for (const auto &line : recorder->lines) {
        if (!line.message.startsWith(QStringLiteral("#js")))
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    const std::pair<VqLogLevel, QString> expected[]
        = {{7, "seven"}, {44, "wrapped"}, {255, "negative"}, {31, "fraction"}, {31, "unnamed"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].first);
        EXPECT_EQ(lines[i].message, expected[i].second);
        // Scripts supply no line number, so -1 is recorded.
        EXPECT_EQ(lines[i].line, -1);
    }
    // The script's tag fills both the file and the context. The function field holds the object's
    // name or, for the object created without one, the name of its script.
    EXPECT_EQ(lines[0].file, QStringLiteral("#feature"));
    EXPECT_EQ(lines[0].context, QStringLiteral("#feature"));
    EXPECT_EQ(lines[0].function, QStringLiteral("js-test"));
    EXPECT_EQ(lines[4].file, QStringLiteral("#other"));
    EXPECT_EQ(lines[4].function, engineTest);
}
