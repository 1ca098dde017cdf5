/*
 * Checks UserNotificationCenter against a mock notification service on the session bus: requests
 * are posted, and the tests look at what the mock received and at what comes back through
 * callbacks. Answers arrive by way of the event loop, so the helpers post and authorization wait
 * in it and turn the callbacks into return values. The mock's capability list decides how a body
 * and its actions are sent. Attachments are also tested by themselves, as they are read and scaled
 * before anything is posted.
 */
#include "Platform/Notify/user-notification-center.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "support/notification-service-mock.h"
#include "support/test-environment.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

// These tests run under a session bus of their own (dbus-run-session, tests/CMakeLists.txt).
namespace {

using platform::MutableNotificationContent;
using platform::NotificationAttachment;
using platform::NotificationRequest;
using platform::NotificationResponse;
using platform::NotifyError;
using platform::UserNotificationCenter;

// Leaves out body-markup, so bodies posted to this service are expected unescaped.
const QStringList fullCapabilities = {QStringLiteral("actions"), QStringLiteral("body"),
                                      QStringLiteral("body-images"), QStringLiteral("sound")};

struct Outcome
{
    // Kept apart from error, because a successful delivery reports no error and would look the
    // same as no answer yet.
    bool done = false;
    std::optional<NotifyError> error;
};

NotificationRequest titled(const QString &identifier, const QString &title)
{
    NotificationRequest request;
    request.identifier = identifier;
    request.content.title = title;
    return request;
}

Outcome post(UserNotificationCenter &center, const NotificationRequest &request)
{
    // Shared with the callback, which may still run after the wait has timed out and this function
    // has returned.
    auto outcome = std::make_shared<Outcome>();
    center.add(request, [outcome](std::optional<NotifyError> error) {
        outcome->done = true;
        outcome->error = std::move(error);
    });
    // qWaitFor runs the event loop, which a plain sleep would not. On a timeout the returned error
    // is empty, as after a success, but this expectation has failed the test by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 10000));
    return *outcome;
}

std::pair<bool, std::optional<NotifyError>> authorization(UserNotificationCenter &center)
{
    std::optional<std::pair<bool, std::optional<NotifyError>>> answer;
    center.requestAuthorization(
        [&](bool granted, std::optional<NotifyError> error) { answer.emplace(granted, error); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    // Without an answer in time, this counts as not granted and without a reason.
    return answer.value_or(std::pair(false, std::nullopt));
}

// A thumbnail as the import writes it: a PNG in the private temporary folder.
QUrl writeThumbnail(const QSize &size)
{
    const auto url
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("png"));
    EXPECT_TRUE(url);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(image.save(url->toLocalFile(), "PNG"));
    return *url;
}

TEST(SessionBusNotify, AuthorizationAndDeliveryFollowWhetherTheServiceRuns)
{
    // The same center is used before and after the service starts, so an earlier failure must not
    // stick.
    UserNotificationCenter center;
    const auto [grantedWithout, reason] = authorization(center);
    EXPECT_FALSE(grantedWithout);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->code(), NotifyError::Code::serviceUnavailable);
    const Outcome lost = post(center, titled(QStringLiteral("import-1"), QStringLiteral("t")));
    ASSERT_TRUE(lost.error);
    EXPECT_EQ(lost.error->code(), NotifyError::Code::serviceUnavailable) << lost.error->what();

    NotificationServiceMock service(fullCapabilities);
    ASSERT_TRUE(service.start());
    const auto [granted, noReason] = authorization(center);
    EXPECT_TRUE(granted);
    EXPECT_FALSE(noReason);
    EXPECT_FALSE(post(center, titled(QStringLiteral("import-2"), QStringLiteral("t"))).error);
    // One, not two: the request that failed while no service ran is not kept and delivered later.
    EXPECT_EQ(service.posted().size(), 1);
}

TEST(SessionBusNotify, PostsTheContentWithItsImageAndReportsTheClick)
{
    NotificationServiceMock service(fullCapabilities);
    ASSERT_TRUE(service.start());
    UserNotificationCenter center;
    std::optional<NotificationResponse> response;
    center.setResponseHandler([&](const NotificationResponse &r) { response = r; });

    // The thumbnail file may go as soon as the attachment is made.
    const QUrl thumbnail = writeThumbnail(QSize(1000, 500));
    NotificationRequest request;
    request.identifier = QStringLiteral("import-42");
    request.content.title = QStringLiteral("Receipt Imported");
    request.content.subtitle = QStringLiteral("02.03.2026: 19,99 EUR");
    request.content.body = QStringLiteral("From tracker: Inbox");
    request.content.userInfo
        = {{QStringLiteral("uid"), QStringLiteral("0123456789abcdefghjkmnpqrt")}};
    request.content.defaultSound = true;
    request.content.attachments
        = {NotificationAttachment::attachment(QStringLiteral("image"), thumbnail)};
    // Removed before the request is posted, so the image can only come from what the attachment
    // has already read.
    ASSERT_TRUE(QFile::remove(thumbnail.toLocalFile()));

    const Outcome outcome = post(center, request);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(service.posted().size(), 1);
    const NotificationServiceMock::Posted &shown = service.posted().first();
    EXPECT_EQ(shown.appName, QStringLiteral("Folvara"));
    EXPECT_EQ(shown.summary, QStringLiteral("Receipt Imported"));
    // The service knows a summary and a body only, so the subtitle becomes the first line of the
    // body.
    EXPECT_EQ(shown.body, QStringLiteral("02.03.2026: 19,99 EUR\nFrom tracker: Inbox"));
    // Actions go over the bus as a flat list of key and label pairs; "default" is the key for a
    // click on the notification itself.
    EXPECT_EQ(shown.actions, (QStringList {QStringLiteral("default"), QStringLiteral("Show")}));
    EXPECT_EQ(shown.hints.value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    // The longer side is brought down to 512 and the shape is kept: 1000 x 500 becomes 512 x 256.
    EXPECT_EQ(shown.imageSize, QSize(512, 256));
    // Four channels, although the thumbnail was made without alpha.
    EXPECT_EQ(shown.imageChannels, 4);

    // Bus signals reach other listeners too, so the center has to match the id against its own
    // notifications.
    service.click(shown.id + 1000); // another application's notification
    service.click(shown.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 10000));
    EXPECT_EQ(response->requestIdentifier, QStringLiteral("import-42"));
    EXPECT_EQ(response->actionIdentifier, NotificationResponse::defaultActionIdentifier);
    // The click carries the service's id, so the center must have kept the request's user info to
    // hand it back.
    EXPECT_EQ(response->userInfo, request.content.userInfo);

    // A closed notification is forgotten: a late click reports nothing.
    response.reset();
    service.close(shown.id);
    // Lets the close arrive before the click that follows. Waiting for something that must not
    // happen has no condition to watch, so the wait after the click is a fixed time too.
    QTest::qWait(100);
    service.click(shown.id);
    QTest::qWait(200);
    EXPECT_FALSE(response);
}

// Bodies are escaped only where the service reads them as markup, and actions are offered only
// where it shows them.
TEST(SessionBusNotify, BodyAndActionsFollowTheServiceCapabilities)
{
    const struct
    {
        QStringList capabilities;
        QString body;
        QStringList actions;
    } cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")},
         QStringLiteral("Meier &amp; Sohn &lt;GmbH&gt;"),
         {QStringLiteral("default"), QStringLiteral("Show")}},
        {{QStringLiteral("body")}, QStringLiteral("Meier & Sohn <GmbH>"), {}},
    };
    // Each round has its own service and center, so that no capabilities carry over from the round
    // before.
    for (const auto &c : cases) {
        NotificationServiceMock service(c.capabilities);
        ASSERT_TRUE(service.start());
        UserNotificationCenter center;
        NotificationRequest request;
        request.identifier = QStringLiteral("import-7");
        request.content.title = QStringLiteral("3 receipts imported");
        request.content.body = QStringLiteral("Meier & Sohn <GmbH>");
        EXPECT_FALSE(post(center, request).error);
        ASSERT_EQ(service.posted().size(), 1);
        EXPECT_EQ(service.posted().first().body, c.body);
        EXPECT_EQ(service.posted().first().actions, c.actions);
        // QSize() is the invalid size and stands for no image sent.
        EXPECT_EQ(service.posted().first().imageSize, QSize());
    }
}

TEST(SessionBusNotify, AnAttachmentIsAReadableImageScaledToANotificationsSize)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("notify"));
    QFile text(folder + QStringLiteral("/note.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    // Closing flushes the text to disk; before that, the attachment might find an empty file.
    text.close();
    // A file that does not exist, one whose content belies its suffix, and a URL that is not a
    // local file: all three must end in the same error code.
    const QUrl cases[]
        = {QUrl::fromLocalFile(folder + QStringLiteral("/missing.png")),
           QUrl::fromLocalFile(text.fileName()), QUrl(QStringLiteral("https://example.com/a.png"))};
    for (const QUrl &url : cases) {
        try {
            NotificationAttachment::attachment(QStringLiteral("image"), url);
            // Reached only when nothing was thrown; the loop still goes on to the other cases.
            ADD_FAILURE() << url.toString().toStdString();
        } catch (const NotifyError &error) {
            EXPECT_EQ(error.code(), NotifyError::Code::attachmentUnreadable);
        }
    }
    EXPECT_THROW(NotificationAttachment::fromImage(QStringLiteral("image"), QImage()), NotifyError);
    QImage tall(100, 2000, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    // The factor is 512 / 2000, so the width of 100 becomes 25.6 and is cut to 25.
    EXPECT_EQ(NotificationAttachment::fromImage(QStringLiteral("image"), tall).image().size(),
              QSize(25, 512));
}

} // namespace
