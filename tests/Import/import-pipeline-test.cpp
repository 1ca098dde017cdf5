/*
 * Runs imports of single files and whole folders through to stored documents and compares the
 * outcome with what the user would see. The tests write their input below the fixture's folder,
 * hand its URL and a session to importAndWait, and then read the documents back from the library.
 * The session carries options in and results out: it is configured before the import, and its
 * count, errors and date are read afterwards. The two folder tests finish by reopening the library
 * and running the integrity check on what was stored.
 */
#include "Database/Assets/asset-store.h"
#include "Database/Verify/library-verify.h"
#include "Import/import-test-support.h"
#include "Import/qk-import-operation.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QBuffer>
#include <QFile>
#include <unistd.h>

using namespace importtest;

namespace {

// Compared with whole log messages, not parts of them, so it has to match the verifier's wording
// exactly, punctuation included.
const QString verifyPassed
    = QStringLiteral("Verify: Library integrity check passed - all assets accounted for");

// Pages rendered from HTML (a local file, a mail body) need the web engine: this suite runs
// with the web engine's test settings (tests/CMakeLists.txt).
class ImportEndToEnd : public LibraryFixture
{
protected:
    // The library's integrity check: every transaction and stored file accounted for.
    void expectCheckPasses()
    {
        // The capture has to exist before the check runs, because the result is read only from the
        // log. If the success line is missing, the user messages and warnings are printed with the
        // failure and show what the check complained about.
        LogCapture log;
        verifyLibraryIntegrity(library);
        EXPECT_TRUE(log.messages(VqLogLevel_user).contains(verifyPassed))
            << (log.messages(VqLogLevel_user) + log.messages(VqLogLevel_userWarn))
                   .join(u'\n')
                   .toStdString();
    }
};

TEST_F(ImportEndToEnd, AFolderOfMixedFilesBecomesDocumentsThatSurviveTheCheckAndAReopen)
{
    // Only this folder's URL is passed to the import, so the test also covers finding the files in
    // it, including the one in the photos subfolder.
    const QString drop = files + QStringLiteral("/Inbox");
    const QByteArray textPDF = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    const QImage page
        = scan({QStringLiteral("Invoice Office Supplies"), QStringLiteral("Total 23,80 EUR")});
    // The upper-case extension is deliberate input: the file must still be taken as a PDF, and the
    // title and stored name must keep the spelling "Invoice.PDF".
    writeFile(drop + QStringLiteral("/Invoice.PDF"), textPDF);
    writeFile(drop + QStringLiteral("/scan.png"), encoded(page, "PNG"));
    writeFile(drop + QStringLiteral("/photos/receipt.jpg"),
              encoded(page.scaled(900, 1270), "JPEG"));
    writeFile(drop + QStringLiteral("/fax.tiff"), encoded(page.scaled(800, 1130), "TIFF"));
    writeFile(drop + QStringLiteral("/order.eml"),
              mail(QStringLiteral("Your order"), textPDF, QStringLiteral("order-42.pdf"),
                   QStringLiteral("application/pdf")));
    writeFile(drop + QStringLiteral("/newsletter.eml"), mail(QStringLiteral("Monthly invoice")));
    writeFile(drop + QStringLiteral("/photo.eml"),
              mail(QStringLiteral("Photo of the receipt"), encoded(page, "PNG"),
                   QStringLiteral("taxi.png"), QStringLiteral("image/png")));
    // The bytes begin with the zip signature that real .docx files have, but no archive follows,
    // so nothing can be rendered from the attachment.
    writeFile(drop + QStringLiteral("/contract.eml"),
              mail(QStringLiteral("Contract"), "PK\x03\x04 not really a document",
                   QStringLiteral("contract.docx"),
                   QStringLiteral("application/vnd.openxmlformats-officedocument."
                                  "wordprocessingml.document")));
    // If the script ran, the body would read "replaced" and the heading would be gone; the two
    // content checks on page.html below tell the cases apart.
    writeFile(drop + QStringLiteral("/page.html"),
              "<html><body><h1>Hotel Invoice</h1><p>Total 120,00 EUR</p>"
              "<script>document.body.innerHTML = 'replaced';</script></body></html>");
    writeFile(drop + QStringLiteral("/einvoice.pdf"),
              testenv::fixtureBytes(QStringLiteral("einvoice/EN16931_Einfach.pdf")));
    writeFile(drop + QStringLiteral("/xrechnung.xml"),
              testenv::fixtureBytes(QStringLiteral("einvoice/EN16931_Einfach.ubl.xml")));

    // Collects one entry per import notification. The observer writes to this local by reference,
    // so it is removed right after the import, before any ASSERT can leave the test early.
    std::vector<QVariantMap> posted;
    auto &centre = platform::NotificationCenter::defaultCenter();
    const auto token = centre.addObserver(
        NotificationName::vqDidImportItem, nullptr, {},
        [&](const platform::Notification &note) { posted.push_back(note.userInfo); });
    auto session = std::make_shared<QKImportSession>();
    importAndWait({QUrl::fromLocalFile(drop)}, session);
    centre.removeObserver(token);

    EXPECT_EQ(session->errorMessages(), QStringList());
    // Four plain files (PDF, PNG, JPEG, TIFF), four mails, one HTML page and two e-invoices make
    // 11. A mail counts once, whether its attachment or its message became the document, and each
    // document posts one notification.
    EXPECT_EQ(session->importCount(), 11);
    EXPECT_EQ(posted.size(), 11u);
    EXPECT_TRUE(alerts->alerts.isEmpty());
    ASSERT_EQ(documents().size(), 11u);
    // Holds for each source type: the document is no longer busy, has a stored file and some text,
    // and carries the session's date, which marks it as part of this batch.
    for (const auto &document : documents()) {
        const QString title = document->title().value_or(QString());
        EXPECT_FALSE(document->busy()) << title.toStdString();
        EXPECT_TRUE(document->asset()) << title.toStdString();
        EXPECT_EQ(document->importGroupDate(), session->date()) << title.toStdString();
        EXPECT_FALSE(document->content().value_or(QString()).trimmed().isEmpty())
            << title.toStdString();
    }

    // A PDF keeps its name and has no second copy; an image keeps its source beside the PDF.
    const auto pdf = documentTitled(QStringLiteral("Invoice.PDF"));
    ASSERT_TRUE(pdf);
    // The question mark ends the file name in the asset URL, so "/Invoice.PDF?" would not match a
    // name with another suffix. The image below does get one: scan.png is stored as
    // "scan.png.pdf".
    EXPECT_TRUE(pdf->asset()->contains(QStringLiteral("/Invoice.PDF?")));
    EXPECT_FALSE(pdf->assetOriginal());
    EXPECT_TRUE(pdf->content()->contains(QStringLiteral("Invoice No. 42")));
    const auto image = documentTitled(QStringLiteral("scan.png"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->asset()->contains(QStringLiteral("/scan.png.pdf?")));
    ASSERT_TRUE(image->assetOriginal());
    // The type is percent-encoded in the URL: "image%2Fpng" is image/png.
    EXPECT_TRUE(image->assetOriginal()->contains(QStringLiteral("t=image%2Fpng")));
    EXPECT_TRUE(image->ocr());
    EXPECT_TRUE(image->content()->contains(QStringLiteral("Office")));

    // The mail with an attachment is its attachment; the one without is its rendered body.
    EXPECT_TRUE(documentTitled(QStringLiteral("order-42.pdf")));
    // A mail rendered as a document is titled by its subject, so newsletter.eml has to be looked
    // up as "Monthly invoice".
    const auto body = documentTitled(QStringLiteral("Monthly invoice"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->content()->contains(QStringLiteral("Invoice 77")));
    // An attached image is recognised into the PDF; an attachment that cannot be shown leaves
    // the message itself as the document, never the attachment's bytes under a PDF's name.
    const auto taxi = documentTitled(QStringLiteral("taxi.png"));
    ASSERT_TRUE(taxi);
    EXPECT_TRUE(taxi->ocr());
    EXPECT_TRUE(taxi->content()->contains(QStringLiteral("Office")));
    const auto contract = documentTitled(QStringLiteral("Contract"));
    ASSERT_TRUE(contract);
    EXPECT_TRUE(contract->content()->contains(QStringLiteral("Please find the invoice")));
    EXPECT_TRUE(contract->assetOriginal()->contains(QStringLiteral("t=message%2Frfc822")));
    // The HTML file's script never ran.
    const auto html = documentTitled(QStringLiteral("page.html"));
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->content()->contains(QStringLiteral("Hotel Invoice")));
    EXPECT_FALSE(html->content()->contains(QStringLiteral("replaced")));

    // Both e-invoices are tagged and carry their values.
    for (const QString &title : {QStringLiteral("einvoice.pdf"), QStringLiteral("xrechnung.xml")}) {
        const auto invoice = documentTitled(title);
        ASSERT_TRUE(invoice) << title.toStdString();
        EXPECT_EQ(invoice->vqTagsAsCommaSeparatedString(), QStringLiteral("e-invoice"));
        EXPECT_TRUE(invoice->gross()) << title.toStdString();
    }

    // From here on the documents are fetched again instead of reusing the pointers from above, so
    // the checks see what was saved.
    reopen();
    ASSERT_EQ(documents().size(), 11u);
    const auto reopened = documentTitled(QStringLiteral("scan.png"));
    ASSERT_TRUE(reopened);
    // The asset of an imported image is the PDF made from it, so the bytes start with "%PDF"
    // although the source was a PNG.
    const std::optional<QByteArray> stored = vqAssetDataForUrl(*library, *reopened->asset());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith("%PDF"));
    expectCheckPasses();
}

// With a modifier held when the batch started, a mail becomes its rendered message even when it
// has an attachment.
TEST_F(ImportEndToEnd, AltModeImportsTheMessageInsteadOfItsAttachment)
{
    const QString eml = writeFile(
        files + QStringLiteral("/order.eml"),
        mail(QStringLiteral("Your order"), testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")),
             QStringLiteral("order-42.pdf"), QStringLiteral("application/pdf")));
    auto session = std::make_shared<QKImportSession>();
    // Set on the session before the import starts. The same kind of mail in the folder test above,
    // without this mode, became "order-42.pdf"; here the title is the subject.
    session->setIsAltMode(true);
    importAndWait({QUrl::fromLocalFile(eml)}, session);
    ASSERT_EQ(documents().size(), 1u);
    const auto message = documents().front();
    EXPECT_EQ(message->title(), QStringLiteral("Your order"));
    EXPECT_TRUE(message->content()->contains(QStringLiteral("Please find the invoice")));
    // A mid: URL refers to a mail by its Message-ID.
    EXPECT_EQ(message->urlString(), QStringLiteral("mid:m1@example.com"));
}

// Nine files go in: seven fail, each for its own cause, and good.pdf and photo.pdf are imported.
TEST_F(ImportEndToEnd, BadFilesEachGiveTheirMessageAndTheRestOfTheBatchImports)
{
    const QString drop = files + QStringLiteral("/bad");
    const QByteArray textPDF = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    writeFile(drop + QStringLiteral("/good.pdf"), textPDF);
    writeFile(drop + QStringLiteral("/locked.pdf"),
              testenv::fixtureBytes(QStringLiteral("pdf/user-password.pdf")));
    // The first third keeps the PDF header but loses the end of the file, where a reader looks for
    // the cross-reference data.
    writeFile(drop + QStringLiteral("/cut.pdf"), textPDF.left(textPDF.size() / 3));
    // An empty file has its own message, "File has no content", and is not reported as damaged.
    writeFile(drop + QStringLiteral("/empty.pdf"), {});
    writeFile(drop + QStringLiteral("/notes.pdf"), "just some words, not a PDF at all\n");
    // A multipart type without a boundary parameter leaves no way to split the body into parts.
    writeFile(drop + QStringLiteral("/broken.eml"),
              "From: a@example.com\r\nSubject: Broken\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed\r\n\r\nno boundary anywhere\r\n");
    // Well-formed XML that is not an invoice, so it is refused as unsupported, not as damaged.
    writeFile(drop + QStringLiteral("/data.xml"),
              "<?xml version=\"1.0\"?><catalog><book/></catalog>");
    writeFile(drop + QStringLiteral("/photo.pdf"),
              encoded(scan({QStringLiteral("Parking receipt total 4,50 EUR")}), "PNG"));
    {
        // Sparse: it takes no room on the disk, but says it holds 2 GB.
        QFile huge(drop + QStringLiteral("/huge.pdf"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("%PDF-1.7\n");
        // The qint64 keeps the product in 64 bits: 2 * 1024 * 1024 * 1024 is 2147483648, one more
        // than a 32-bit int can hold. The file is closed at the end of this block, before the
        // import opens it.
        ASSERT_TRUE(huge.resize(qint64(2) * 1024 * 1024 * 1024));
    }

    auto session = std::make_shared<QKImportSession>();
    LogCapture log;
    importAndWait({QUrl::fromLocalFile(drop)}, session);

    // Each failed item is named by its file in the user log, and the batch says so at its end.
    const QStringList warned = log.messages(VqLogLevel_userWarn);
    // The quotation marks belong to the searched text, so only the full file name matches. A count
    // of exactly 1 also catches a failure that is reported twice.
    for (const char *file :
         {"broken.eml", "cut.pdf", "data.xml", "empty.pdf", "huge.pdf", "locked.pdf", "notes.pdf"})
        EXPECT_EQ(
            warned
                .filter(
                    QStringLiteral("\u201C%1\u201D could not be imported").arg(QLatin1String(file)))
                .size(),
            1)
            << file;
    EXPECT_EQ(warned.filter(QStringLiteral(", 7 failed.")).size(), 1)
        << warned.join(u'\n').toStdString();

    QStringList messages = session->errorMessages();
    // Sorting makes the comparison independent of the order in which the items failed. Each
    // message starts with its file name, so the expected list is in file name order.
    messages.sort();
    EXPECT_EQ(messages,
              (QStringList {
                  // A damaged mail is the file's fault, not an internal error.
                  QStringLiteral("broken.eml: The file is damaged and cannot be read"),
                  QStringLiteral("cut.pdf: The file is damaged and cannot be read"),
                  QStringLiteral("data.xml: Unsupported file type"),
                  QStringLiteral("empty.pdf: File has no content"),
                  QStringLiteral("huge.pdf: The file is too large to import"),
                  QStringLiteral("locked.pdf: The PDF is protected by a password"),
                  QStringLiteral("notes.pdf: The file is damaged and cannot be read"),
              }));
    // Seven failures give one alert with the total, not one alert each. The ASSERT also guards the
    // first() below against an empty list.
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts.first().message, QStringLiteral("7 entries failed to import."));
    // The good file and the image that was named as a PDF are in, nothing else is.
    EXPECT_EQ(session->importCount(), 2);
    ASSERT_EQ(documents().size(), 2u);
    EXPECT_TRUE(documentTitled(QStringLiteral("good.pdf")));
    const auto photo = documentTitled(QStringLiteral("photo.pdf"));
    ASSERT_TRUE(photo);
    // Recognised text and a PNG original show that the content decided the type, not the .pdf
    // extension.
    EXPECT_TRUE(photo->ocr());
    ASSERT_TRUE(photo->assetOriginal());
    EXPECT_TRUE(photo->assetOriginal()->contains(QStringLiteral("t=image%2Fpng")));

    // The failed files stay where they were, and the library's check still passes.
    EXPECT_TRUE(QFile::exists(drop + QStringLiteral("/locked.pdf")));
    reopen();
    expectCheckPasses();
}

} // namespace
