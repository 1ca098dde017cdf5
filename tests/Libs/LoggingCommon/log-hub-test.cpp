/*
 * Drives log hubs with handlers that write what reaches them into a journal, so that comparing one
 * list checks both delivery and order. The hub tests each use a hub of their own. The logger tests
 * that need a probe put it into the shared hub and take it out again before they end, because the
 * probe writes to a journal on the test's stack.
 */
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The journal is borrowed and must outlive the handler's registration in a hub. Nothing here is
// locked, so messages must not arrive from several threads at once.
struct RecordingHandler : VqLogHandler
{
    explicit RecordingHandler(QString name, QStringList *journal)
        : name(std::move(name)), journal(journal)
    { }

    void log(VqLogLevel level, const char *, const char *function, int,
             const std::optional<QString> &, const QString &message, const QVariant &) override
    {
        levels.push_back(level);
        lastFunction = QString::fromUtf8(function);
        journal->append(name + QLatin1Char(':') + message);
        // The callback runs after the entry is written, so one that changes the hub's handlers
        // does so in the middle of a dispatch, with the current message already in the journal.
        if (onLog)
            onLog();
    }
    void flush() override { journal->append(name + QStringLiteral(":flush")); }

    QString name;
    QStringList *journal;
    std::vector<VqLogLevel> levels;
    QString lastFunction;
    std::function<void()> onLog;
};

void send(VqLogHub &hub, VqLogLevel level, const QString &message)
{
    hub.log(level, __FILE__, "send", __LINE__, std::nullopt, message, {});
}

// What is sent while nobody listens is dropped, not held back for the first handler to come.
TEST(LogHub, MessagesSentToAnEmptyHubReachNoLaterHandler)
{
    QStringList journal;
    VqLogHub hub;
    send(hub, VqLogLevel_error, QStringLiteral("dropped"));
    hub.flush();
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    hub.addHandler(a);
    send(hub, VqLogLevel_info, QStringLiteral("m"));
    hub.flush();
    EXPECT_EQ(journal, (QStringList {"a:m", "a:flush"}));
}

TEST(LogHub, SameHandlerTwiceKeepsOneEntryAndOrderIsRegistration)
{
    QStringList journal;
    VqLogHub hub;
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    auto b = std::make_shared<RecordingHandler>(QStringLiteral("b"), &journal);
    hub.addHandler(a);
    hub.addHandler(b);
    // Were the second registration to move a to the end, the journal would begin with b:m.
    hub.addHandler(a);
    send(hub, VqLogLevel_info, QStringLiteral("m"));
    hub.flush();
    EXPECT_EQ(journal, (QStringList {"a:m", "b:m", "a:flush", "b:flush"}));
}

TEST(LogHub, RemovingUnknownHandlerKeepsOthersInOrder)
{
    QStringList journal;
    VqLogHub hub;
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    auto b = std::make_shared<RecordingHandler>(QStringLiteral("b"), &journal);
    RecordingHandler stranger(QStringLiteral("x"), &journal);
    hub.addHandler(a);
    hub.addHandler(b);
    hub.removeHandler(&stranger);
    send(hub, VqLogLevel_info, QStringLiteral("m"));
    EXPECT_EQ(journal, (QStringList {"a:m", "b:m"}));
}

TEST(LogHub, HandlerRemovingItselfGetsCurrentMessageOnly)
{
    QStringList journal;
    VqLogHub hub;
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    auto b = std::make_shared<RecordingHandler>(QStringLiteral("b"), &journal);
    // The hub is called back while it is still delivering message 1, so it must allow changes to
    // its handlers during a dispatch: b still has to get 1, and a must not get 2.
    a->onLog = [&] { hub.removeHandler(a.get()); };
    hub.addHandler(a);
    hub.addHandler(b);
    send(hub, VqLogLevel_info, QStringLiteral("1"));
    send(hub, VqLogLevel_info, QStringLiteral("2"));
    EXPECT_EQ(journal, (QStringList {"a:1", "b:1", "b:2"}));
}

TEST(LogHub, HandlerAddedDuringDispatchStartsWithNextMessage)
{
    QStringList journal;
    VqLogHub hub;
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    auto late = std::make_shared<RecordingHandler>(QStringLiteral("late"), &journal);
    a->onLog = [&] { hub.addHandler(late); };
    hub.addHandler(a);
    send(hub, VqLogLevel_info, QStringLiteral("1"));
    send(hub, VqLogLevel_info, QStringLiteral("2"));
    EXPECT_EQ(journal, (QStringList {"a:1", "a:2", "late:2"}));
}

TEST(LogHub, UnnamedLevelPassesUnchanged)
{
    QStringList journal;
    VqLogHub hub;
    auto a = std::make_shared<RecordingHandler>(QStringLiteral("a"), &journal);
    hub.addHandler(a);
    // The handler must see the number as it was sent, not the nearest named level.
    send(hub, 2, QStringLiteral("odd"));
    ASSERT_EQ(a->levels.size(), 1u);
    EXPECT_EQ(a->levels[0], 2);
}

TEST(Logger, FirstUseRegistersOneForwarderEvenWhenThreadsRace)
{
    QStringList journal;
    auto probe = std::make_shared<RecordingHandler>(QStringLiteral("p"), &journal);
    std::vector<std::thread> threads;
    // If nothing in the process has logged before, these eight calls compete to be the logger's
    // first use.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] { vqLog().debug(QStringLiteral("#test race")); });
    for (auto &t : threads)
        t.join();
    // Adding the forwarder again must be refused as a duplicate: count by removing once.
    VqLogHub::shared().addHandler(probe);
    VqLogHub::shared().removeHandler(QebLoggerHandler::shared().get());
    vqLog().info(QStringLiteral("after"));
    // The forwarder goes back in so that later tests find the shared hub with it registered.
    VqLogHub::shared().addHandler(QebLoggerHandler::shared());
    VqLogHub::shared().removeHandler(probe.get());
    // The probe was added after the threads had been joined, so their eight messages are not in
    // the journal.
    EXPECT_EQ(journal, QStringList {"p:after"});
    // The recorded function is the caller's, not one inside the logger: gtest compiles a test's
    // body as a method named TestBody.
    EXPECT_TRUE(probe->lastFunction.contains(QStringLiteral("TestBody")));
}

TEST(Logger, TryCatchingTurnsLibraryExceptionIntoEmptyResult)
{
    QStringList journal;
    auto probe = std::make_shared<RecordingHandler>(QStringLiteral("p"), &journal);
    VqLogHub::shared().addHandler(probe);
    // The return type is written out because a lambda that only throws would be deduced as void,
    // which gives a bool instead of an optional.
    const std::optional<int> thrown
        = vqTryCatching([]() -> int { throw std::out_of_range("index 9"); });
    const std::optional<int> value = vqTryCatching([] { return 42; });
    const bool ranVoid = vqTryCatching([] {});
    // The removal comes before the checks, because a failing ASSERT leaves the test at once and
    // the probe would stay in the shared hub with a dangling journal.
    VqLogHub::shared().removeHandler(probe.get());

    EXPECT_FALSE(thrown.has_value());
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ranVoid);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("index 9")));
    EXPECT_EQ(probe->levels[0], VqLogLevel_warning);
}

TEST(Logger, DebugSwitchIsReadOnce)
{
    const bool first = vqDebugEnabled();
    auto &defaults = platform::UserDefaults::standard();
    // The switch has been read once above. Flipping the stored value now shows that later calls
    // keep that first answer, while the defaults themselves report the new value.
    defaults.set(QStringLiteral("Debug"), !first);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("Debug")), !first);
    EXPECT_EQ(vqDebugEnabled(), first);
    defaults.removeObject(QStringLiteral("Debug"));
}

} // namespace
