/*
 * Tests an observer that registers handlers with the default notification center, logs each step
 * under its own numbered name and drops its registrations when asked or when destroyed. Most
 * checks compare exact log lines caught by a LogRecorder, so the order in which recorder and
 * observer are created decides which lines are seen. The others post notifications and check
 * whether, how often and on which queue the handlers ran.
 */
#include "Libs/Extensions/log-recorder.h"
#include "Libs/Extensions/notification-observer.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/runtime-test-support.h"

#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;

namespace {

NotificationCenter &center()
{
    return NotificationCenter::defaultCenter();
}

// The number after the last full stop of an observer's name.
qint64 serialOf(const QString &name)
{
    // For "naming.17" this gives 17; toLongLong answers 0 when the last part is not a number.
    return name.section(QLatin1Char('.'), -1).toLongLong();
}

TEST(NotificationObserver, SameLabelGetsConsecutiveNumbers)
{
    VqNotificationObserver first(QStringLiteral("naming"));
    VqNotificationObserver second(QStringLiteral("naming"));
    EXPECT_TRUE(first.name().startsWith(QStringLiteral("naming.")));
    // The exact step of one holds only while no other observer is created between these two.
    EXPECT_EQ(second.name(),
              QStringLiteral("naming.") + QString::number(serialOf(first.name()) + 1));
}

TEST(NotificationObserver, ThreadsCreatingObserversNeverShareAName)
{
    std::mutex lock;
    QSet<QString> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                VqNotificationObserver observer(QStringLiteral("racing"));
                // Taken after the observer is constructed, so the threads still race for names;
                // the lock protects only the set.
                std::lock_guard locker(lock);
                names.insert(observer.name());
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // The set drops duplicates, so two observers with one name would leave fewer than 1600
    // entries.
    EXPECT_EQ(names.size(), 8 * 200);
}

TEST(NotificationObserver, RegistrationsAreLoggedAndRemovedNewestCountFirst)
{
    VqNotificationObserver observer(QStringLiteral("removal"));
    const QString head = QStringLiteral("#obs ") + observer.name() + QStringLiteral(" - ");
    // The recorder needs the observer's name for its prefix and so starts after it. The line
    // "init" is already past and missing from the expected lines.
    LogRecorder log(head);
    int calls = 0;
    // The repeated name makes a registration of its own: three are counted, and one post of
    // vq_testA calls the handler twice.
    for (const char *name : {"vq_testA", "vq_testB", "vq_testA"})
        observer.addObserver(QString::fromLatin1(name), {}, [&](const Notification &) { ++calls; });
    EXPECT_EQ(observer.observerCount(), 3);
    EXPECT_EQ(observer.observers().size(), 3);
    center().post(QStringLiteral("vq_testA"));
    // Without a queue the handlers have run when post() returns, so the count can be read at once.
    EXPECT_EQ(calls, 2);

    observer.removeObservers();
    center().post(QStringLiteral("vq_testA"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(observer.observerCount(), 0);
    EXPECT_TRUE(observer.observers().isEmpty());
    EXPECT_EQ(log.lines(),
              (QStringList {head + "adding observer 1 to vq_testA",
                            head + "adding observer 2 to vq_testB",
                            head + "adding observer 3 to vq_testA", head + "removing observer 3",
                            head + "removing observer 2", head + "removing observer 1"}));
    for (const VqLogLevel level : log.levels())
        EXPECT_EQ(level, VqLogLevel_debug);

    // Usable again, counting from the start.
    observer.addObserver(QStringLiteral("vq_testB"), {}, [](const Notification &) {});
    EXPECT_EQ(log.lines().last(), head + "adding observer 1 to vq_testB");
}

TEST(NotificationObserver, RemovingWithoutRegistrationsLogsNothing)
{
    VqNotificationObserver observer(QStringLiteral("empty"));
    LogRecorder log(QStringLiteral("#obs ") + observer.name());
    // Expected to be silent here, while destroying an observer without registrations still logs
    // its count of 0.
    observer.removeObservers();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(observer.observerCount(), 0);
}

TEST(NotificationObserver, ReleaseLogsTheCountAndEndsDelivery)
{
    struct Case
    {
        int registrations;
        bool emptiedFirst;
        QStringList tail;
    };
    const Case cases[] = {
        {2, false, {"deinit, removing 2 observers", "removing observer 2", "removing observer 1"}},
        {2, true, {"deinit, removing 0 observers"}},
    };
    for (const Case &c : cases) {
        int calls = 0;
        QString head;
        // Created before the observer and destroyed after it, to catch both its first and its last
        // lines. The full name is not known yet, so the prefix stops after the label.
        LogRecorder log(QStringLiteral("#obs release."));
        {
            VqNotificationObserver observer(QStringLiteral("release"));
            // Kept outside the inner scope because the expected lines are built after the observer
            // is gone.
            head = QStringLiteral("#obs ") + observer.name() + QStringLiteral(" - ");
            for (int i = 0; i < c.registrations; ++i)
                observer.addObserver(QStringLiteral("vq_testRelease"), {},
                                     [&](const Notification &) { ++calls; });
            // Here the "removing observer" lines come before the "deinit" line, so the count in it
            // is 0 and nothing follows.
            if (c.emptiedFirst)
                observer.removeObservers();
        }
        center().post(QStringLiteral("vq_testRelease"));
        // The post comes after the destructor, so a registration that outlived its observer would
        // show up as a call.
        EXPECT_EQ(calls, 0);
        QStringList expectedTail;
        for (const QString &line : c.tail)
            expectedTail.append(head + line);
        const QStringList lines = log.lines();
        // Must stop the test on failure, since the start index for mid() below would be negative.
        // With two live registrations the last three lines are compared.
        ASSERT_GE(lines.size(), expectedTail.size());
        EXPECT_EQ(lines.mid(lines.size() - expectedTail.size()), expectedTail);
        EXPECT_EQ(lines.first(), head + "init");
    }
}

TEST(NotificationObserver, QueueDeliveryRunsOnTheQueue)
{
    // Declared before the observer and so destroyed after it: the registration does not outlive
    // the queue it points to.
    platform::OperationQueue queue;
    VqNotificationObserver observer(QStringLiteral("queued"));
    std::atomic<platform::OperationQueue *> ranOn {nullptr};
    observer.addObserver(QStringLiteral("vq_testQueued"), &queue, [&](const Notification &) {
        ranOn = platform::OperationQueue::current();
    });
    std::thread([] { center().post(QStringLiteral("vq_testQueued")); }).join();
    // The join above only shows that post() has returned; the handler may still be waiting in the
    // queue.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ranOn.load(), &queue);
}

} // namespace
