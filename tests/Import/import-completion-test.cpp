/*
 * Checks what the user gets to see once an import batch has ended: the text of the notification,
 * the alert that lists failures, and the thumbnail. The first three tests call the functions
 * directly with sessions filled by hand, so no import runs. The last one imports real files
 * through the library fixture and looks at what arrives at a mock notification service, and at
 * what stays behind on disk. The session is the link throughout, as it carries the import count,
 * the source, the error messages and the wish to notify.
 */
#include "Import/import-completion.h"
#include "Import/import-test-support.h"
#include "Platform/Notify/notification-content.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "support/library-database.h"
#include "support/notification-service-mock.h"

#include <QDirIterator>

using namespace importtest;

namespace {

// Every document gets a fresh uid, so several can live in one database and the notification's uid
// can be matched to exactly one of them.
std::shared_ptr<DocumentSchema> receipt(dbtest::LibraryDatabase &db, const QVariantMap &values)
{
    return std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(QStringLiteral("DocumentSchema"), vqUUID(), values));
}

TEST(ImportCompletion, NotificationTextsFollowTheCountAndTheSource)
{
    dbtest::LibraryDatabase db;
    const auto titled = receipt(db, {{QStringLiteral("title"), QStringLiteral("Hotel Adler")}});
    // An invalid QVariant stands for a document without a title, which makes the notification fall
    // back to its general text.
    const auto untitled = receipt(db, {{QStringLiteral("title"), QVariant()}});
    const auto source = db.insert(QStringLiteral("SourceSchema"), vqUUID(),
                                  {{QStringLiteral("title"), QStringLiteral("Inbox")}});
    QKImportSession one;
    one.setImportCount(1);
    QKImportSession three;
    three.setImportCount(3);
    QKImportSession watched;
    watched.setImportCount(1);
    watched.setSourceID(source->objectID());

    // The table refers to the sessions instead of copying them, so they have to be declared before
    // it and outlive the loop. The "three" case uses the titled document on purpose: with a count
    // above one the number wins over the title.
    struct Case
    {
        const char *name;
        const QKImportSession &session;
        std::shared_ptr<DocumentSchema> document;
        QString title;
        bool hasSubtitle;
        QString body;
    } cases[] = {
        {"one with title", one, titled, QStringLiteral("Hotel Adler"), true, {}},
        {"one without title", one, untitled, QStringLiteral("Receipt Imported"), true, {}},
        {"three", three, titled, QStringLiteral("3 receipts imported"), false, {}},
        {"watched folder", watched, titled, QStringLiteral("Hotel Adler"), true,
         QStringLiteral("From tracker: Inbox")},
    };
    for (const Case &c : cases) {
        platform::MutableNotificationContent content;
        configureNotificationContent(content, c.session, *c.document, *db.main());
        EXPECT_EQ(content.title, c.title) << c.name;
        // Only the ": " separator is looked for, so the wording of the subtitle may change without
        // failing here; a batch of several must not contain it.
        EXPECT_EQ(content.subtitle.contains(QStringLiteral(": ")), c.hasSubtitle) << c.name;
        EXPECT_EQ(content.body, c.body) << c.name;
        EXPECT_EQ(content.userInfo.value(QStringLiteral("uid")), c.document->uid()) << c.name;
        EXPECT_TRUE(content.defaultSound) << c.name;
        // No asset, no thumbnail, and nothing logged for it.
        EXPECT_TRUE(content.attachments.isEmpty()) << c.name;
    }
}

TEST(ImportCompletion, TheErrorAlertCountsAllAndListsTheFirstTen)
{
    auto alerts = std::make_shared<RecordingAlerts>();
    platform::setAlertPresenter(alerts);
    QKImportSession session;
    // A session without errors must not raise an alert at all.
    showImportErrors(session);
    EXPECT_TRUE(alerts->alerts.isEmpty());
    // Twelve messages against a limit of ten: the headline counts all 12, while file11 and file12
    // are missing from the list.
    for (int n = 1; n <= 12; ++n)
        session.addErrorMessage(QStringLiteral("file%1.pdf: Unsupported file type").arg(n));
    showImportErrors(session);
    // The presenter is shared by the whole process. It is reset before the ASSERT lines, since a
    // failing ASSERT leaves the test at once and would keep the recorder installed for later
    // tests.
    platform::setAlertPresenter(nullptr);
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts.first().message, QStringLiteral("12 entries failed to import."));
    const QStringList lines = alerts->alerts.first().information.split(u'\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.first(), QStringLiteral("file1.pdf: Unsupported file type"));
    EXPECT_EQ(lines.last(), QStringLiteral("file10.pdf: Unsupported file type"));
}

TEST(ImportCompletion, ThumbnailOfAPDFIsItsFirstPageOnWhite)
{
    const QImage thumbnail = importThumbnail(testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
    ASSERT_FALSE(thumbnail.isNull());
    // The longer side is scaled to 256, whatever the page's orientation. The pixel near the corner
    // lies in the empty margin, so it shows the background the page was painted on.
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 256);
    EXPECT_EQ(QColor(thumbnail.pixel(2, 2)), QColor(Qt::white));
    EXPECT_TRUE(importThumbnail("not an image").isNull());
}

// Under a session bus of its own, with a notification service that records what it is sent.
class SessionBusImport : public LibraryFixture
{
};

TEST_F(SessionBusImport, ABatchThatAsksForItGetsOneNotificationAndItsThumbnailFileGoes)
{
    NotificationServiceMock service({QStringLiteral("body"), QStringLiteral("actions")});
    ASSERT_TRUE(service.start());
    const QByteArray pdf = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    const QUrl a = QUrl::fromLocalFile(writeFile(files + QStringLiteral("/a.pdf"), pdf));
    QByteArray other = pdf;
    // A line starting with % is a comment in PDF, so the page stays the same while the bytes
    // differ. Without that difference the second file would be left out as a duplicate and the
    // count would not reach 2.
    other.append("\n% another file\n");
    const QUrl b = QUrl::fromLocalFile(writeFile(files + QStringLiteral("/b.pdf"), other));

    auto session = std::make_shared<QKImportSession>();
    session->setUserNotify(true);
    importAndWait({a, b}, session);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.posted().isEmpty(); }, 10000));
    // The wait above ends with the first notification; this extra pause gives a wrongly sent
    // second one time to arrive before the count is checked.
    QTest::qWait(200);
    ASSERT_EQ(service.posted().size(), 1);
    EXPECT_EQ(service.posted().first().summary, QStringLiteral("2 receipts imported"));
    EXPECT_FALSE(service.posted().first().imageSize.isEmpty());

    // Nothing of the thumbnail is left in the private temporary folder.
    const auto probe
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("png"));
    // The name is requested just to learn which folder thumbnails go to. The request itself must
    // not create a file, or the search for *.png would find it.
    ASSERT_TRUE(probe);
    QDirIterator pngs(QFileInfo(probe->toLocalFile()).path(), {QStringLiteral("*.png")},
                      QDir::Files);
    EXPECT_FALSE(pngs.hasNext());

    // A plain drop asks for none.
    importAndWait(
        {QUrl::fromLocalFile(writeFile(files + QStringLiteral("/c.pdf"), other + "% third\n"))},
        std::make_shared<QKImportSession>());
    // Absence cannot be waited for, so a fixed pause stands in for it. The file has new bytes
    // again, which makes it a real import and not a skipped duplicate, and the count still stays
    // at 1.
    QTest::qWait(300);
    EXPECT_EQ(service.posted().size(), 1);
}

} // namespace
