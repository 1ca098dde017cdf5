/*
 * Checks how the sender stored in a script command becomes a readable name: none for a missing
 * sender, the text itself for the command line, and process name with pid for a bus name.
 */
#include "Libs/UI/sending-application.h"
#include "Platform/Scripting/script-command.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class Command : public platform::ScriptCommand
{
public:
    explicit Command(std::optional<QString> sender) { setSendingApplication(std::move(sender)); }
    std::optional<QString> performDefaultImplementation() override { return std::nullopt; }
};

TEST(SendingApplication, NoSenderGivesNoneAndTheCommandLineNamesItself)
{
    EXPECT_FALSE(vqSendingApplication(Command(std::nullopt)));
    // A null string inside the optional counts as no sender, just like nullopt.
    EXPECT_FALSE(vqSendingApplication(Command(QString())));
    EXPECT_EQ(vqSendingApplication(Command(QStringLiteral("command line"))),
              QStringLiteral("command line"));
}

// Run under a session bus of its own (dbus-run-session).
TEST(SessionBusSendingApplication, ABusNameNamesTheProcessBehindIt)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // Linux keeps the process name here, followed by a newline that has to be trimmed.
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    // The connection's own unique name leads back to this test process, so the expected name and
    // pid are known.
    EXPECT_EQ(vqSendingApplication(Command(bus.baseService())),
              QStringLiteral("%1 (pid %2)").arg(name).arg(QCoreApplication::applicationPid()));
    // A bus name nobody holds.
    EXPECT_FALSE(vqSendingApplication(Command(QStringLiteral(":1.99999"))));
}

} // namespace
