#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/settings-schema.h"
#include "Import/import-test-support.h"
#include "Javascript/text-pdf-writer.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Lists/search-predicate.h"
#include "Platform/Files/file-io.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <cmath>

using namespace importtest;

namespace {

// A receipt that names no currency and no country.
QByteArray receiptWithoutCurrency()
{
    TextPdfPage page;
    page.lines = {{72, 72, 14, QStringLiteral("Receipt 7 office supplies")},
                  {72, 110, 12, QStringLiteral("Total 12,00")}};
    const std::optional<QByteArray> pdf = writeTextPdf({page});
    EXPECT_TRUE(pdf);
    return pdf.value_or(QByteArray());
}

struct CurrencyCase
{
    const char *name;
    QString libraryCurrency; // empty: the library was made without one
    bool textNamesEuro;
    bool recognition; // the library's "recognise the currency" switch
    QString expected;
};

class ImportedCurrency : public LibraryFixture, public ::testing::WithParamInterface<CurrencyCase>
{
protected:
    ImportedCurrency() { libraryCurrency = GetParam().libraryCurrency; }
};

// With the switch on, the currency the text names wins over the library's; the library's
// currency is what a document that names none gets, and every document with the switch off.
TEST_P(ImportedCurrency, TheTextsCurrencyWinsAndTheLibrarysIsTheFallback)
{
    const auto moc = library->mainContext();
    moc->performAndWait(
        [&] { library->settingsShare()->setValue(u"sFeatureCurrency", GetParam().recognition); });
    vqSaveAndHandleError(*moc);
    const QString path = GetParam().textNamesEuro
        ? writeFile(files + QStringLiteral("/invoice.pdf"),
                    testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")))
        : writeFile(files + QStringLiteral("/receipt.pdf"), receiptWithoutCurrency());
    auto session = std::make_shared<QKImportSession>();
    importAndWait({QUrl::fromLocalFile(path)}, session);
    EXPECT_EQ(session->errorMessages(), QStringList());
    const auto imported = documents();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.front()->currencyCode(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, ImportedCurrency,
    ::testing::Values(
        CurrencyCase {"WithoutCurrency", QString(), true, true, QStringLiteral("EUR")},
        CurrencyCase {"InDollars", QStringLiteral("USD"), true, true, QStringLiteral("EUR")},
        CurrencyCase {"InDollarsSwitchedOff", QStringLiteral("USD"), true, false,
                      QStringLiteral("USD")},
        CurrencyCase {"InFrancsTextNamesNone", QStringLiteral("CHF"), false, true,
                      QStringLiteral("CHF")}),
    [](const auto &info) { return std::string(info.param.name); });

struct KindCase
{
    const char *name;
    QString fixture;
    bool retypedAsCreditNote; // the invoice made a credit note by its type code alone
    bool credit;
};

QByteArray invoiceBytes(const KindCase &kind)
{
    QByteArray bytes = testenv::fixtureBytes(kind.fixture);
    if (kind.retypedAsCreditNote) {
        const qsizetype at = bytes.indexOf("TypeCode>380<");
        EXPECT_GE(at, 0);
        bytes.replace(at, 13, "TypeCode>381<");
    }
    return bytes;
}

class ImportedKind : public LibraryFixture, public ::testing::WithParamInterface<KindCase>
{
};

// An invoice by which its receiver gets money (credit note, self-billed invoice) becomes money
// received; an ordinary invoice keeps the kind the library gives new documents.
TEST_P(ImportedKind, CreditNotesBecomeMoneyReceived)
{
    const QString path
        = writeFile(files + QLatin1Char('/') + QFileInfo(GetParam().fixture).fileName(),
                    invoiceBytes(GetParam()));
    auto session = std::make_shared<QKImportSession>();
    importAndWait({QUrl::fromLocalFile(path)}, session);
    EXPECT_EQ(session->errorMessages(), QStringList());
    const auto imported = documents();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.front()->vqReadIsCredit() == true, GetParam().credit);
    if (GetParam().credit) {
        EXPECT_FALSE(imported.front()->doctype());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EInvoices, ImportedKind,
    ::testing::Values(
        KindCase {"SelfBilledPdf", QStringLiteral("einvoice/EN16931_Gutschrift.pdf"), false, true},
        KindCase {"SelfBilledUbl", QStringLiteral("einvoice/EN16931_Gutschrift.ubl.xml"), false,
                  true},
        KindCase {"CreditNoteCii", QStringLiteral("einvoice/EN16931_Einfach.cii.xml"), true, true},
        KindCase {"InvoicePdf", QStringLiteral("einvoice/EN16931_Einfach.pdf"), false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A library into which one file is imported on its own.
class SingleImport : public LibraryFixture
{
protected:
    std::shared_ptr<DocumentSchema> importAlone(const QString &name, const QByteArray &bytes)
    {
        const QString path = writeFile(files + QLatin1Char('/') + name, bytes);
        auto session = std::make_shared<QKImportSession>();
        importAndWait({QUrl::fromLocalFile(path)}, session);
        EXPECT_EQ(session->errorMessages(), QStringList());
        const auto imported = documents();
        EXPECT_EQ(imported.size(), 1u);
        return imported.empty() ? nullptr : imported.front();
    }
};

class ImportedEInvoice : public SingleImport
{
protected:
    ImportedEInvoice() { libraryCurrency = QStringLiteral("USD"); }
};

// A partial invoice whose printed pages show allowances (-1.00, -8.07) and the amount due
// after a prepayment (147.65): the document takes the invoice's own totals, taxes and
// currency, not what the recognition reads in its text, even with currency recognition off.
TEST_F(ImportedEInvoice, TheInvoicesValuesStandOverTheTextsAndItsCurrencyIsKept)
{
    const auto doc
        = importAlone(QStringLiteral("EN16931_1_Teilrechnung.pdf"),
                      testenv::fixtureBytes(QStringLiteral("einvoice/EN16931_1_Teilrechnung.pdf")));
    ASSERT_TRUE(doc);
    library->mainContext()->performAndWait([&] {
        EXPECT_EQ(doc->gross(), platform::Decimal::fromString(u"197.65"));
        EXPECT_EQ(doc->tax(), platform::Decimal::fromString(u"20.16"));
        const std::vector<TaxDetail> details = doc->vqTaxDetailsList();
        ASSERT_EQ(details.size(), 2u);
        EXPECT_EQ(details[0].percent, 7);
        EXPECT_EQ(details[0].amount, platform::Decimal::fromString(u"7.91"));
        EXPECT_EQ(details[1].percent, 19);
        EXPECT_EQ(details[1].amount, platform::Decimal::fromString(u"12.25"));
        EXPECT_EQ(doc->currencyCode(), QStringLiteral("EUR"));
        EXPECT_TRUE(doc->content().value_or(QString()).contains(u"Lieferantenstraße"));
    });
}

class ImportLog : public LibraryFixture
{
};

// A PDF without an e-invoice is the usual case: told once, below warning level.
TEST_F(ImportLog, APlainPdfIsNoWarning)
{
    const QString none = QStringLiteral("The PDF carries no e-invoice XML");
    LogCapture log;
    const QString path = writeFile(files + QStringLiteral("/invoice.pdf"),
                                   testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
    importAndWait({QUrl::fromLocalFile(path)}, std::make_shared<QKImportSession>());
    ASSERT_EQ(documents().size(), 1u);
    int told = 0;
    for (const LogCapture::Line &line : log.lines()) {
        if (!line.message.contains(none) && !line.message.contains(u"e-invoice binary data failed"))
            continue;
        EXPECT_GE(line.level, VqLogLevel_info) << line.message.toStdString();
        ++told;
    }
    EXPECT_EQ(told, 1);
}

} // namespace

class ImportedScan : public SingleImport
{
};

// A scanner's PDF holds only the image of its page: the recognised text is the document's
// text, and its date and total are proposed from it as for an imported image.
TEST_F(ImportedScan, AnImageOnlyPdfGetsTheTextAndValuesOfItsRecognisedPage)
{
    SmartPDFDocument scanned;
    scanned.insertPage(SmartPDFPage::fromImage(scan({QStringLiteral("Papeterie Morgenrot"),
                                                     QStringLiteral("Rechnung 2024-117"),
                                                     QStringLiteral("Rechnungsdatum 12.03.2024"),
                                                     QStringLiteral("Gesamtbetrag 119,00 EUR")})),
                       0);
    const std::optional<QByteArray> pdf = scanned.dataRepresentation();
    ASSERT_TRUE(pdf);
    const auto doc = importAlone(QStringLiteral("scan.pdf"), *pdf);
    ASSERT_TRUE(doc);
    const auto moc = library->mainContext();
    moc->performAndWait([&] {
        EXPECT_TRUE(doc->ocr());
        EXPECT_TRUE(doc->content().value_or(QString()).contains(u"Morgenrot"));
        ASSERT_TRUE(doc->date());
        EXPECT_EQ(doc->date()->date(), QDate(2024, 3, 12));
        EXPECT_EQ(doc->gross(), platform::Decimal::fromString(u"119.00"));
        const std::optional<platform::Predicate> search
            = QKDataSearchPredicate::predicateFromSearch(QStringLiteral("Morgenrot"), moc);
        ASSERT_TRUE(search);
        platform::FetchRequest request(DocumentSchema::entityName.toString());
        request.setPredicate(*search);
        EXPECT_EQ(moc->fetch(request).size(), 1u);
    });
}

// A page photographed or scanned to a picture becomes a recognised PDF no larger than the
// picture, its text layer aside: the picture goes in as it was encoded.
TEST_F(ImportedScan, APicturePageIsStoredNoLargerThanThePicture)
{
    QImage page
        = scan({QStringLiteral("Papeterie Morgenrot"), QStringLiteral("Gesamtbetrag 119,00 EUR")});
    // The light falls unevenly, as on a photographed page, and most on its blank lower half:
    // no two rows are alike.
    for (int y = 0; y < page.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(page.scanLine(y));
        const double strength = y < page.height() / 2 ? 18 : 70;
        for (int x = 0; x < page.width(); ++x) {
            const int light = 180 + int(strength * std::sin(x / 97.0) * std::cos(y / 131.0));
            const int value = std::min(qGray(row[x]), light);
            row[x] = qRgb(value, value, value);
        }
    }
    const struct
    {
        const char *name;
        QByteArray picture;
        const char *text;
    } cases[] = {
        {"grey.png", encoded(page.convertToFormat(QImage::Format_Grayscale8), "PNG"), "Morgenrot"},
        {"photo.jpg", encoded(page, "JPEG"), "Morgenrot"},
        // A real scan, compressed harder than a plain compression of its pixels would be.
        {"scan.png",
         platform::readFile(
             QStringLiteral(FOLVARA_SHARED_DATA_DIR "/labelled/AmazonWebServices.png")),
         "Amazon"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList before;
        for (const auto &document : documents())
            before.append(document->uid().value_or(QString()));
        const QString path = writeFile(files + QLatin1Char('/') + c.name, c.picture);
        auto session = std::make_shared<QKImportSession>();
        importAndWait({QUrl::fromLocalFile(path)}, session);
        EXPECT_EQ(session->errorMessages(), QStringList());
        std::shared_ptr<DocumentSchema> doc;
        for (const auto &document : documents()) {
            if (!before.contains(document->uid().value_or(QString())))
                doc = document;
        }
        ASSERT_TRUE(doc);
        library->mainContext()->performAndWait([&] {
            EXPECT_TRUE(doc->content().value_or(QString()).contains(QLatin1String(c.text)))
                << doc->content().value_or(QString()).toStdString();
            const QByteArray stored = doc->vqAssetData().value_or(QByteArray());
            ASSERT_TRUE(stored.startsWith("%PDF"));
            EXPECT_LT(stored.size(), c.picture.size() + 16 * 1024)
                << stored.size() << " stored for a picture of " << c.picture.size();
        });
    }
}

// A longer scan names its total and where to pay it on its last page, past the first pages
// that are recognised: the last page is recognised too, and its values are proposed.
TEST_F(ImportedScan, TheTotalAndIbanOnTheLastPageOfALongerScanAreProposed)
{
    const QList<QStringList> pages = {
        {QStringLiteral("Papeterie Morgenrot"), QStringLiteral("Rechnung 2024-118"),
         QStringLiteral("Rechnungsdatum 14.03.2024")},
        {QStringLiteral("Position 1 Briefpapier")},
        {QStringLiteral("Position 2 Umschlaege")},
        {QStringLiteral("Position 3 Tinte")},
        {QStringLiteral("Gesamtbetrag 963,11 EUR"), QStringLiteral("Bitte zahlen Sie auf"),
         QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")},
    };
    SmartPDFDocument scanned;
    for (int i = 0; i < pages.size(); ++i)
        scanned.insertPage(SmartPDFPage::fromImage(scan(pages[i])), i);
    const std::optional<QByteArray> pdf = scanned.dataRepresentation();
    ASSERT_TRUE(pdf);
    const auto doc = importAlone(QStringLiteral("scan.pdf"), *pdf);
    ASSERT_TRUE(doc);
    library->mainContext()->performAndWait([&] {
        EXPECT_TRUE(doc->content().value_or(QString()).contains(u"Gesamtbetrag"));
        ASSERT_TRUE(doc->date());
        EXPECT_EQ(doc->date()->date(), QDate(2024, 3, 14));
        EXPECT_EQ(doc->gross(), platform::Decimal::fromString(u"963.11"));
        EXPECT_EQ(doc->iban(), u"DE89370400440532013000");
    });
}
