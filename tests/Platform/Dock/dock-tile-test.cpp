// The dock badge as a desktop's dock hears it: the launcher-entry signal on a private session
// bus, received by a listener of the test's own.
#include "Platform/Dock/dock-tile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Keeps the received signals in order of arrival, so a test can wait for a number of them and then
// look at each by index.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QString uri;
        QVariantMap properties;
    };
    QList<Update> updates;

public Q_SLOTS:
    void update(const QString &uri, const QVariantMap &properties)
    {
        updates.append({uri, properties});
    }
};

TEST(SessionBusDockTile, CountShowsAndHidesOnTheLauncherEntry)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    LauncherListener listener;
    // The empty service and path match any sender and object, so only interface and signal name
    // select. The slot's signature must fit the signal's arguments, or the connection fails.
    ASSERT_TRUE(
        bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                    QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
    auto &tile = platform::DockTile::shared();
    tile.setBadgeLabel(QStringLiteral("3"));
    // The signal arrives through the event loop, which qWaitFor keeps running for up to 5 seconds.
    // Waiting before the next change makes index 0 the showing update and index 1 the hiding one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() == 1; }, 5000));
    tile.setBadgeLabel(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() == 2; }, 5000));
    EXPECT_EQ(listener.updates[0].uri, platform::DockTile::applicationUri);
    // The label "3" travels as a number, not as text.
    EXPECT_EQ(listener.updates[0].properties.value("count").toLongLong(), 3);
    EXPECT_TRUE(listener.updates[0].properties.value("count-visible").toBool());
    EXPECT_FALSE(listener.updates[1].properties.value("count-visible").toBool());
    EXPECT_FALSE(tile.badgeLabel());
}

} // namespace

#include "dock-tile-test.moc"
