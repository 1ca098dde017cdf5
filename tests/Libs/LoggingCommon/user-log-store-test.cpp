/*
 * Checks the list of log entries kept for the user: which messages it takes, how it filters and
 * counts them by level, and when it posts the badge notification. The first tests call the store
 * directly. The handler tests log from a worker through a hub, or straight to the handler, and the
 * entry reaches the store only when the main thread processes its events, so they drain the queue
 * before checking the outcome.
 */
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Foundation/notification-center.h"

#include <QCoreApplication>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts "vq_shouldUpdateBadge" posts for the life of the test.
struct BadgePosts
{
    BadgePosts()
    {
        // The callback holds this, so the object must stay at its address until the destructor
        // removes the observer. The atomic member also keeps the struct from being copied.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("vq_shouldUpdateBadge"), nullptr, {},
            [this](const platform::Notification &) { ++count; });
    }
    ~BadgePosts() { platform::NotificationCenter::defaultCenter().removeObserver(token); }

    std::atomic<int> count = 0;
    platform::NotificationCenter::ObserverToken token;
};

QStringList messages(const QList<UserLogEntry> &entries)
{
    QStringList result;
    for (const UserLogEntry &entry : entries)
        result.append(entry.message);
    return result;
}

// Several rounds, so that work posted while one round runs still gets its turn in a later one.
void drainMainQueue()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

TEST(UserLogStore, RepeatsEmptyMessagesAndTheFlag)
{
    UserLogStore store;
    // The count by step: the empty text leaves it at 0, the first a makes 1 and its repeat adds
    // nothing, b and the later a make 3, and the clear makes 4.
    BadgePosts badges;

    store.info(QString());
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(badges.count, 0);

    store.info(QStringLiteral("a"));
    store.warn(QStringLiteral("a")); // the same text as the last entry, whatever the level
    EXPECT_EQ(messages(store.entries()), QStringList {QStringLiteral("a")});
    // The warning was dropped as a repeat, and its level went with it: the entry stays an info and
    // the flag stays down.
    EXPECT_FALSE(store.hasWarningsOrErrors());
    EXPECT_EQ(badges.count, 1);

    store.error(QStringLiteral("b"));
    store.info(QStringLiteral("a")); // only the last entry is compared
    EXPECT_EQ(messages(store.entries()),
              (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(store.hasWarningsOrErrors()); // an info after an error leaves the flag set
    EXPECT_EQ(store.warningAndErrorCount(), 1);
    EXPECT_EQ(badges.count, 3);

    store.clear();
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(store.hasWarningsOrErrors());
    EXPECT_EQ(store.warningAndErrorCount(), 0);
    EXPECT_EQ(badges.count, 4);
    store.info(QStringLiteral("a")); // the last message before the clear is added again
    EXPECT_EQ(store.entries().size(), 1);
}

TEST(UserLogStore, EntriesByMinimumLevel)
{
    UserLogStore store;
    store.info(QStringLiteral("i1"));
    store.warn(QStringLiteral("w1"), QUrl(QStringLiteral("https://example.org/help")));
    store.error(QStringLiteral("e1"));
    store.info(QStringLiteral("i2"));

    EXPECT_EQ(messages(store.entries(std::nullopt)), (QStringList {"i1", "w1", "e1", "i2"}));
    // The level is a lower bound, so asking for warnings returns the error as well, in the order
    // of arrival.
    EXPECT_EQ(messages(store.entries(UserLogLevel::warn)), (QStringList {"w1", "e1"}));
    EXPECT_EQ(messages(store.entries(UserLogLevel::error)), QStringList {"e1"});
    EXPECT_EQ(store.entries().at(1).userInfo.toUrl().host(), QStringLiteral("example.org"));
    EXPECT_EQ(store.warningAndErrorCount(), 2);
    EXPECT_NE(store.entries().at(0).id, store.entries().at(3).id);

    EXPECT_EQ(userLogLevelFromRaw(2), UserLogLevel::error);
    // Numbers outside the known levels give no level instead of the nearest one.
    EXPECT_EQ(userLogLevelFromRaw(3), std::nullopt);
    EXPECT_EQ(userLogLevelFromRaw(-1), std::nullopt);
}

TEST(UserLogHandler, HubLevelsFromAWorkerReachTheStoreOnTheMainThread)
{
    auto store = std::make_shared<UserLogStore>();
    VqLogHub hub;
    hub.addHandler(std::make_shared<UserLogHandler>(store));

    std::thread worker([&] {
        // Of these six levels, 1, 7 and 15 must arrive as error, warn and info, while 3, 31 and
        // 127 must leave no entry.
        const std::pair<VqLogLevel, const char *> sent[]
            = {{1, "one"},   {7, "seven"},       {15, "fifteen"},
               {3, "three"}, {31, "thirty-one"}, {127, "debug"}};
        for (const auto &[level, text] : sent)
            hub.log(level, __FILE__, "worker", __LINE__, std::nullopt, QString::fromUtf8(text), {});
    });
    // After the join all six calls have returned, so an empty store shows that the hand-over is
    // deferred, not that the worker is still busy.
    worker.join();
    EXPECT_TRUE(store->entries().isEmpty()); // nothing until the main thread runs the hand-over
    drainMainQueue();

    ASSERT_EQ(messages(store->entries()), (QStringList {"one", "seven", "fifteen"}));
    EXPECT_EQ(store->entries().at(0).level, UserLogLevel::error);
    EXPECT_EQ(store->entries().at(1).level, UserLogLevel::warn);
    EXPECT_EQ(store->entries().at(2).level, UserLogLevel::info);
}

TEST(UserLogHandler, AMessageArrivingAfterItsStoreIsGoneIsDropped)
{
    auto store = std::make_shared<UserLogStore>();
    UserLogHandler handler(store);
    BadgePosts badges;
    handler.log(VqLogLevel_error, __FILE__, "late", __LINE__, std::nullopt, QStringLiteral("late"),
                {});
    // Were the handler or the posted work to keep the store alive, the late error would still be
    // added and a badge post counted.
    store.reset();
    drainMainQueue();
    EXPECT_EQ(badges.count, 0);
}

} // namespace
