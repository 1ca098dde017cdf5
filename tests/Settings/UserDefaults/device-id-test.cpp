/*
 * Has eight threads ask for the device id while the stored one is empty, and requires them all to
 * get the same new id. That id must also be what the store holds and what a later call returns.
 */
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/device-id.h"

#include <QSet>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(DeviceId, AMissingOrEmptyIdIsMadeOnceForAllThreads)
{
    auto &defaults = platform::UserDefaults::standard();
    // An empty text counts as no id, so this makes the calls below create one.
    defaults.set(QStringLiteral("did"), QString());

    std::mutex lock;
    QSet<QString> ids;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            const QString id = vqDeviceId();
            // The lock guards only the set. vqDeviceId is called before it is taken, so the calls
            // can overlap and have to agree by themselves.
            std::lock_guard guard(lock);
            ids.insert(id);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The set drops duplicates, so a single entry means that all eight results were equal.
    ASSERT_EQ(ids.size(), 1);
    const QString id = *ids.begin();
    EXPECT_EQ(id.size(), 26);
    EXPECT_EQ(defaults.string(QStringLiteral("did")), id);
    EXPECT_EQ(vqDeviceId(), id);
}

} // namespace
