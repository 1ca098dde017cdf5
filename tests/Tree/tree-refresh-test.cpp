// The refresh of a window's source list over a real open library: how notifications pace
// rebuilds and recounts, what the badges and the dock tile show, and what a closing library
// leaves alone.
#include "Database/CoreData/context-helpers.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Dock/dock-tile.h"
#include "Platform/Foundation/notification-center.h"
#include "Tree/qk-tree-factory.h"
#include "Tree/qk-tree-refresh.h"
#include "support/log-capture.h"
#include "tree-test-support.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using treetest::find;

void post(const QString &name)
{
    platform::NotificationCenter::defaultCenter().post(name);
}

class TreeRefreshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        library = shell.openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(library);
        ASSERT_EQ(library->libraryState(), LibraryState::ready);
        moc = library->mainContext();
        // As a new library sets them; a bare folder's settings record starts with all off.
        const auto settings = SettingsSchema::vqSingleton(*moc);
        for (const char *key : {"sShowPayment", "sShowContact", "sShowCategory", "sShowTag"})
            settings->setValue(QString::fromLatin1(key), true);
        vqSaveAndHandleError(*moc);
        QTest::qWait(300); // the library's own reactions to that save
        refresh = std::make_unique<QKTreeRefresh>();
        refresh->setLibrary(library);
        QObject::connect(refresh.get(), &QKTreeRefresh::treeContentChanged, [this] {
            ++rebuilds;
            rebuiltAt = clock.elapsed();
        });
        QObject::connect(refresh.get(), &QKTreeRefresh::badgesChanged, [this] {
            ++recounts;
            recountedAt = clock.elapsed();
        });
        clock.start();
    }
    void TearDown() override
    {
        refresh.reset();
        QTest::qWait(50);
    }

    // Changes stay unsaved in the main context: the tree's private contexts see them, and the
    // library posts nothing of its own that would mix with the test's notifications.
    QString document(const QVariantMap &values)
    {
        QString uid = vqUUID();
        moc->performAndWait([&] {
            const auto record = moc->insertNewObject(u"DocumentSchema");
            record->setValue(u"uid", uid);
            for (auto it = values.begin(); it != values.end(); ++it)
                record->setValue(it.key(), it.value());
        });
        return uid;
    }
    // A saved record, before the refresh starts.
    QString record(const char *entity, const QString &title)
    {
        const QString uid = vqUUID();
        moc->performAndWait([&] {
            const auto object = moc->insertNewObject(QString::fromLatin1(entity));
            object->setValue(u"uid", uid);
            object->setValue(u"title", title);
        });
        vqSaveAndHandleError(*moc);
        QTest::qWait(100);
        return uid;
    }
    void change(const QString &uid, const char *key, const QVariant &value)
    {
        const auto record = vqGetRecord<BaseSchema>(moc.get(), uid);
        record->setValue(QString::fromLatin1(key), value);
    }
    // Starts the refresh and waits for its first tree and counts.
    void startAndSettle()
    {
        refresh->start();
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 1; }));
        rebuilds = recounts = 0;
    }
    std::optional<QString> badge(const char *uid) const
    {
        const auto node = find(refresh->treeContent(), QLatin1String(uid));
        return node ? node->badge() : std::nullopt;
    }

    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<platform::ManagedObjectContext> moc;
    std::unique_ptr<QKTreeRefresh> refresh;
    QElapsedTimer clock;
    int rebuilds = 0;
    int recounts = 0;
    qint64 rebuiltAt = 0;
    qint64 recountedAt = 0;
};

// Changes of this kind (a contact archived) ask for a lazy rebuild only, as the library's
// own change notifications do.
TEST_F(TreeRefreshTest, BurstOfLazyUpdatesRebuildsOnceAfterTheQuiet)
{
    QStringList contacts;
    for (int n = 0; n < 10; ++n)
        contacts.append(record("ContactSchema", QStringLiteral("Contact %1").arg(n)));
    startAndSettle();
    LogCapture log;
    qint64 lastPost = 0;
    for (const QString &uid : std::as_const(contacts)) {
        change(uid, "archived", true);
        lastPost = clock.elapsed();
        post(NotificationName::vqShouldUpdateTree);
        QTest::qWait(15);
    }
    EXPECT_LT(clock.elapsed() - lastPost, 300);
    QTest::qWait(900);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_GE(rebuiltAt - lastPost, 290);
    EXPECT_EQ(log.messages(VqLogLevel_info).count(QStringLiteral("generateContent")), 1);
    EXPECT_EQ(recounts, 0); // a lazy rebuild shows the stored counts only
    for (const QString &uid : std::as_const(contacts))
        EXPECT_TRUE(find(refresh->treeContent(), uid)->dimmed);
}

TEST_F(TreeRefreshTest, ViewUpdateRebuildsAtOnceAndRecountsHalfASecondLater)
{
    const QString contact = record("ContactSchema", QStringLiteral("Acme"));
    document({{"star", true}});
    startAndSettle();
    change(contact, "archived", true);
    const qint64 posted = clock.elapsed();
    post(NotificationName::vqShouldUpdateView);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 1; }));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_LT(rebuiltAt - posted, 250);
    EXPECT_GE(recountedAt - rebuiltAt, 450);
    EXPECT_TRUE(find(refresh->treeContent(), contact)->dimmed);
    EXPECT_EQ(badge("filter/starred"), QStringLiteral("1"));
}

// A factory whose builds can be held after they read the library, so that an older build
// ends after a newer one.
class HeldFactory : public QKTreeFactory
{
public:
    QKTreeContent generateContent() const override
    {
        QKTreeContent content = QKTreeFactory::generateContent();
        if (holdNext.exchange(false))
            release.acquire();
        return content;
    }
    mutable std::atomic<bool> holdNext {false};
    mutable QSemaphore release;
};

// Immediate rebuilds overlap: one started before a change and ending after the one started
// after it must not put back the tree as it was.
TEST_F(TreeRefreshTest, AnOlderRebuildEndingLastDoesNotPutBackTheOldTree)
{
    auto factory = std::make_shared<HeldFactory>();
    refresh = std::make_unique<QKTreeRefresh>(factory);
    refresh->setLibrary(library);
    QObject::connect(refresh.get(), &QKTreeRefresh::badgesChanged, [this] { ++recounts; });
    startAndSettle();
    ASSERT_TRUE(find(refresh->treeContent(), QStringLiteral("tags")));

    bool released = false;
    const auto releaseOnExit = qScopeGuard([&] {
        if (!released)
            factory->release.release(); // never leave a pool thread held
    });
    factory->holdNext = true;
    post(NotificationName::vqShouldUpdateView); // reads "tags shown", then is held
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !factory->holdNext; }));
    SettingsSchema::vqSingleton(*moc)->setValue(u"sShowTag", false);
    post(NotificationName::vqShouldUpdateView);
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return !find(refresh->treeContent(), QStringLiteral("tags")); }));
    released = true;
    factory->release.release();
    QTest::qWait(300);
    EXPECT_FALSE(find(refresh->treeContent(), QStringLiteral("tags")));
}

TEST_F(TreeRefreshTest, BadgeUpdateRecountsWithoutRebuildingAndEqualTreesStay)
{
    const QString starred = document({{"star", false}});
    startAndSettle();
    const QKTreeContent before = refresh->treeContent();
    LogCapture log;
    change(starred, "star", true);
    post(NotificationName::vqShouldUpdateBadge);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 1; }));
    EXPECT_TRUE(log.messages(VqLogLevel_info).filter(QStringLiteral("generateContent")).isEmpty());
    EXPECT_EQ(badge("filter/starred"), QStringLiteral("1"));
    // An equal rebuild replaces nothing: the very same nodes stay.
    post(NotificationName::vqShouldUpdateView);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 2; }));
    EXPECT_EQ(rebuilds, 0);
    ASSERT_EQ(refresh->treeContent().size(), before.size());
    for (std::size_t n = 0; n < before.size(); ++n)
        EXPECT_EQ(refresh->treeContent()[n], before[n]);
}

TEST_F(TreeRefreshTest, BadgesFollowTheCountsAndTheDockShowsUnconfirmed)
{
    QStringList starred;
    for (int n = 0; n < 5; ++n)
        starred.append(document(
            {{"star", true}, {"confirmed", n >= 3}, {"archived", false}, {"deleted_", false}}));
    startAndSettle();
    EXPECT_EQ(badge("filter/starred"), QStringLiteral("5"));
    EXPECT_EQ(badge("filter/inbox"), QStringLiteral("3"));
    EXPECT_EQ(platform::DockTile::shared().badgeLabel(), QStringLiteral("3"));
    EXPECT_FALSE(badge("all")); // no badge predicate
    EXPECT_FALSE(badge("settings"));

    for (const QString &uid : starred) {
        change(uid, "star", false);
        change(uid, "confirmed", true);
    }
    post(NotificationName::vqShouldUpdateBadge);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 1; }));
    EXPECT_FALSE(badge("filter/starred"));
    EXPECT_FALSE(refresh->treeFactory()->badgeCount(QStringLiteral("filter/starred")));
    EXPECT_FALSE(platform::DockTile::shared().badgeLabel());
}

TEST_F(TreeRefreshTest, SettingsShowTheWarningWhileTheLogHoldsOne)
{
    startAndSettle();
    EXPECT_FALSE(badge("settings"));
    library->userLog().warn(QStringLiteral("Something to look at"));
    post(NotificationName::vqShouldUpdateBadge);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 1; }));
    EXPECT_EQ(badge("settings"), QKTreeFactory::warningBadge);
    library->userLog().clear();
    post(NotificationName::vqShouldUpdateBadge);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return recounts >= 2; }));
    EXPECT_FALSE(badge("settings"));
}

TEST_F(TreeRefreshTest, ClosingLibraryLeavesBadgesAndDock)
{
    const QString second = document({{"star", false}, {"confirmed", false}});
    document({{"star", true}, {"confirmed", false}});
    startAndSettle();
    QTest::qWait(700); // nothing else pending
    ASSERT_EQ(badge("filter/starred"), QStringLiteral("1"));
    const auto dock = platform::DockTile::shared().badgeLabel();
    recounts = 0;
    change(second, "star", true);
    post(NotificationName::vqShouldUpdateBadge);
    library->setLibraryState(LibraryState::closing);
    QTest::qWait(900);
    EXPECT_EQ(recounts, 0);
    EXPECT_EQ(badge("filter/starred"), QStringLiteral("1"));
    EXPECT_EQ(platform::DockTile::shared().badgeLabel(), dock);
    library->setLibraryState(LibraryState::ready);
}

TEST_F(TreeRefreshTest, StoppedRefreshIgnoresNotifications)
{
    startAndSettle();
    refresh->stop();
    document({{"star", true}});
    post(NotificationName::vqShouldUpdateView);
    post(NotificationName::vqShouldUpdateBadge);
    QTest::qWait(800);
    EXPECT_EQ(rebuilds + recounts, 0);
}

TEST(BadgeText, ScaledWithOneDecimalAndUnits)
{
    const std::pair<std::int64_t, const char *> cases[] = {
        {1, "1"},
        {7, "7"},
        {999, "999"},
        {1000, "1K"},
        {1050, "1.1K"},
        {1234, "1.2K"},
        {10000, "10K"},
        {15000, "15K"},
        {100500, "100.5K"},
        {999999, "1000K"},
        {1999999, "2M"},
        {2500000, "2.5M"},
        {3000000000, "3B"},
        {5000000000000, "5T"},
        {5000000000000000, "5000T"},
    };
    for (const auto &[count, text] : cases)
        EXPECT_EQ(QKTreeFactory::formattedBadgeCount(count), QLatin1String(text)) << count;
}

// A badge comes only from a node's own badge predicate: a uid that kept a count from an
// earlier tree (ShowUnconfirmed since turned off) shows none.
TEST(BadgeText, NodeWithoutBadgePredicateShowsNoneWhateverWasCounted)
{
    treetest::TreeLibrary library;
    library.document({{"star", true}});
    auto counted = std::make_shared<QKTreeObject>(QStringLiteral("Acme"));
    counted->setUid(QStringLiteral("c1"));
    counted->badgePredicate = platform::Predicate::fromFormat(u"star == TRUE");
    library.factory.updateBadgeCounts({counted}, *library.db.main());
    library.factory.applyBadges({counted}, nullptr);
    EXPECT_EQ(counted->badge(), QStringLiteral("1"));
    auto rebuilt = std::make_shared<QKTreeObject>(QStringLiteral("Acme"));
    rebuilt->setUid(QStringLiteral("c1"));
    rebuilt->setBadge(QStringLiteral("9"));
    library.factory.applyBadges({rebuilt}, nullptr);
    EXPECT_FALSE(rebuilt->badge());
}

} // namespace
