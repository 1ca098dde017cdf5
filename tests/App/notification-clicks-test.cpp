/*
 * Follows a notification from its posting on the session bus to the selection that a click on it
 * causes. A mock service takes the place of the desktop: it lists what was posted and sends clicks
 * back, while Selections records what the delegate then asks to be selected. Delivery and clicks
 * both need the event loop, so each step waits for its effect before the next begins.
 */
#include "App/qk-install-helpers.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Notify/user-notification-center.h"
#include "app-test-support.h"
#include "support/notification-service-mock.h"

#include <QTest>
#include <gtest/gtest.h>

// These tests run under a session bus of their own (dbus-run-session, tests/CMakeLists.txt).
namespace {

// Under the desktop notification specification, a service announces "actions" when it can show
// buttons; the reminder's BEGIN_ACTION depends on that.
const QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")};

TEST(SessionBusNotificationClicks, AReminderOpensTheDefaultLibraryAnImportSelectsItsDocument)
{
    NotificationServiceMock service(capabilities);
    ASSERT_TRUE(service.start());
    apptest::AppFixture app;
    const QString folder = apptest::AppFixture::library(QStringLiteral("Office"));
    // The folder is only stored as the last open document. The test opens no library itself, so
    // the later wait for "Office" succeeds only if the program does.
    app.defaults.set(QStringLiteral("QKPrefLastOpenDocumentURL"),
                     QUrl::fromLocalFile(folder).toString());
    app.delegate->applicationWillFinishLaunching();
    apptest::Selections selections;
    platform::UserNotificationCenter &center = platform::UserNotificationCenter::current();

    // A reminder due now: the timer delivers it with its category's button.
    QKInstallHelpers::installReminders(center, app.defaults, QDateTime::currentDateTime());
    QKInstallHelpers::addReminderWithDate(center, QDateTime::currentDateTime().addSecs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.posted().isEmpty(); }, 15000));
    const NotificationServiceMock::Posted reminder = service.posted().last();
    EXPECT_EQ(reminder.summary, "Folvara");
    EXPECT_TRUE(reminder.actions.contains("BEGIN_ACTION"));
    service.click(reminder.id, QStringLiteral("BEGIN_ACTION"));
    ASSERT_TRUE(app.waitForReady(QStringLiteral("Office")));
    // The library can be ready before the selection is posted, so this gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selections.posted.isEmpty(); }, 10000));
    EXPECT_EQ(selections.posted, QStringList {"vq_shouldSelectTreeNode filter/recent"});

    selections.posted.clear();
    platform::NotificationRequest imported;
    imported.identifier = QStringLiteral("import-7");
    imported.content.title = QStringLiteral("Receipt Imported");
    imported.content.userInfo = {{QStringLiteral("uid"), QStringLiteral("doc7")}};
    center.add(imported);
    // The mock's list still holds the reminder, so the import makes it two and is the last entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.posted().size() == 2; }, 10000));
    // No button is named here: this is a click on the notification itself.
    service.click(service.posted().last().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selections.posted.isEmpty(); }, 10000));
    EXPECT_EQ(selections.posted, QStringList {"vq_shouldSelectDocumentByUID doc7"});

    // The next launch takes back what was shown.
    QKInstallHelpers::installReminders(center, app.defaults, QDateTime::currentDateTime());
    // The center does not belong to `app`, so its handler is emptied while the delegate still
    // exists.
    center.setResponseHandler({});
}

} // namespace
