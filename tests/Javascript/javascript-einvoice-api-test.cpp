#include "Javascript/data-registry.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Javascript/off-main-thread.h"
#include "Javascript/script-test-support.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Keeps what the script handed to the document filling.
class RecordingEInvoiceAPI : public JavascriptEInvoiceAPI
{
public:
    std::optional<QVariantMap> filled;
    bool skipped = false;

protected:
    void populateDoc(const QVariantMap &info, DocumentSchema *, bool skipValues) override
    {
        filled = info;
        skipped = skipValues;
    }
};

// The invoice values of an e-invoice file, as the script read them; none when it refused.
std::optional<QVariantMap> readInvoice(const QByteArray &bytes)
{
    return offMainThread([&]() -> std::optional<QVariantMap> {
        RecordingEInvoiceAPI api;
        if (!api.parseEInvoiceBin(bytes, nullptr, false))
            return std::nullopt;
        return api.filled;
    });
}

// What must agree between the syntaxes: everything the import fills, without the note of
// which syntax and form carried it, and without the line items (UBL and CII name their
// quantities and prices differently) and the free-text note.
QVariantMap comparable(QVariantMap invoice)
{
    for (const char *key : {"syntax", "form", "attachment", "lines", "note"})
        invoice.remove(QLatin1String(key));
    for (const char *key : {"seller", "buyer"}) {
        QVariantMap party = invoice.value(QLatin1String(key)).toMap();
        for (const char *detail : {"street", "postcode", "city", "country", "taxNumber"})
            party.remove(QLatin1String(detail));
        invoice.insert(QLatin1String(key), party);
    }
    return invoice;
}

QByteArray fixture(const QString &name)
{
    return testenv::fixtureBytes(QStringLiteral("einvoice/") + name);
}

QString describe(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// A PDF-shaped file whose one embedded file is `attachment`, Flate-compressed.
QByteArray pdfWithAttachment(const QByteArray &attachment)
{
    // qCompress writes the length in 4 bytes, then a zlib stream.
    const QByteArray compressed = qCompress(attachment, 9).mid(4);
    return "%PDF-1.7\n1 0 obj\n<</Type /EmbeddedFile /Filter /FlateDecode /Length "
        + QByteArray::number(compressed.size()) + ">>\nstream\n" + compressed
        + "\nendstream\nendobj\n%%EOF\n";
}
} // namespace

TEST(JavascriptEInvoiceAPI, ReadsTheSameInvoiceFromCiiUblAndTheFacturXPdf)
{
    for (const QString &name :
         {QStringLiteral("EN16931_Einfach"), QStringLiteral("EN16931_Gutschrift")}) {
        SCOPED_TRACE(name.toStdString());
        const auto cii = readInvoice(fixture(name + QStringLiteral(".cii.xml")));
        const auto ubl = readInvoice(fixture(name + QStringLiteral(".ubl.xml")));
        const auto pdf = readInvoice(fixture(name + QStringLiteral(".pdf")));
        ASSERT_TRUE(cii && ubl && pdf);
        const QVariantMap fromCii = comparable(cii->value(QStringLiteral("invoice")).toMap());
        EXPECT_EQ(describe(fromCii),
                  describe(comparable(ubl->value(QStringLiteral("invoice")).toMap())));
        EXPECT_EQ(describe(fromCii),
                  describe(comparable(pdf->value(QStringLiteral("invoice")).toMap())));
        EXPECT_EQ(
            pdf->value(QStringLiteral("invoice")).toMap().value(QStringLiteral("form")).toString(),
            u"pdf");
    }
}

TEST(JavascriptEInvoiceAPI, FillsTheDocumentWithTheValuesOfTheXml)
{
    const auto info = readInvoice(fixture(QStringLiteral("EN16931_Einfach.cii.xml")));
    ASSERT_TRUE(info);
    // The values as the XML states them (ExchangedDocument, the trade parties, the monetary
    // summation and the two ApplicableTradeTax entries).
    EXPECT_EQ(info->value(QStringLiteral("number")).toString(), u"471102");
    EXPECT_EQ(info->value(QStringLiteral("type")).toString(), u"380");
    EXPECT_EQ(info->value(QStringLiteral("date")).toInt(), 20180305);
    EXPECT_EQ(info->value(QStringLiteral("currency")).toString(), u"EUR");
    EXPECT_EQ(info->value(QStringLiteral("title")).toString(), u"Lieferant GmbH");
    EXPECT_EQ(info->value(QStringLiteral("sellerVatId")).toString(), u"DE123456789");
    EXPECT_EQ(info->value(QStringLiteral("buyerName")).toString(), u"Kunden AG Mitte");
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("net")).toDouble(), 473.00);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("tax")).toDouble(), 56.87);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("gross")).toDouble(), 529.87);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("due")).toDouble(), 529.87);
    EXPECT_EQ(describe(info->value(QStringLiteral("taxes"))), u"[[7,19.25],[19,37.62]]");
    EXPECT_FALSE(info->contains(QStringLiteral("taxRate"))) << "two rates have no single rate";
    EXPECT_EQ(info->value(QStringLiteral("ocr")), false);
    EXPECT_TRUE(info->value(QStringLiteral("text")).toString().contains(u"529.87 EUR"));
}

TEST(JavascriptEInvoiceAPI, RefusesHostileAndBrokenInputWithinTheTimeLimit)
{
    const QByteArray laughs
        = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
          "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
          "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
          "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
          "<Invoice>&lol4;</Invoice>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                                "\"file:///etc/passwd\">]><Invoice><ID>&x;</ID></Invoice>";
    QByteArray huge = "<Invoice><Note>";
    huge.append(QByteArray(100 * 1024 * 1024, 'x'));
    huge.append("</Note></Invoice>");
    const QByteArray deep = QByteArray("<Invoice>") + QByteArray("<a>").repeated(5000)
        + QByteArray("</a>").repeated(5000) + "</Invoice>";
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *reason; // none: the PDF carries no invoice, which is no fault
    } cases[] = {
        {"entity expansion", laughs, "document type declaration"},
        {"external entity", external, "document type declaration"},
        {"100 MB of XML", huge, "larger than"},
        {"deep nesting", deep, "deeper than"},
        {"malformed", "<Invoice><ID>1</Invoice>", "malformed"},
        {"another XML", "<html><body/></html>", "no e-invoice"},
        {"neither XML nor PDF", "just text", "neither"},
        {"a PDF without attachment", scripttest::textPdf({QStringLiteral("Invoice")}), nullptr},
        {"a compressed bomb attached", pdfWithAttachment(QByteArray(64 * 1024 * 1024, '<')),
         nullptr},
        {"hostile XML attached", pdfWithAttachment(laughs), "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(readInvoice(c.bytes));
        EXPECT_LT(timer.elapsed(), 10000);
        const QStringList warnings = log.messages(VqLogLevel_warning);
        if (!c.reason) {
            // A PDF without invoice XML is the usual case: told once, as information.
            EXPECT_EQ(warnings, QStringList());
            EXPECT_EQ(log.messages(VqLogLevel_info).filter(u"no e-invoice XML").size(), 1);
            continue;
        }
        EXPECT_TRUE(warnings.filter(QString::fromLatin1(c.reason), Qt::CaseInsensitive).size() > 0)
            << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.contains(QStringLiteral("#js Parsing e-invoice binary data failed")));
    }
}

TEST(JavascriptEInvoiceAPI, RendersXmlAsAReadablePdfAndFillsTheDocumentFirst)
{
    RecordingEInvoiceAPI api;
    const std::optional<QByteArray> pdf = offMainThread([&] {
        return api.pdfFromXmlBin(fixture(QStringLiteral("EN16931_Einfach.ubl.xml")), nullptr, true);
    });
    ASSERT_TRUE(pdf);
    const QString text = scripttest::pdfText(*pdf);
    for (const char *shown : {"471102", "2018-03-05", "Lieferant GmbH", "Kunden AG Mitte",
                              "DE123456789", "473.00 EUR", "56.87 EUR", "529.87 EUR"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    ASSERT_TRUE(api.filled);
    EXPECT_TRUE(api.skipped);
    EXPECT_DOUBLE_EQ(api.filled->value(QStringLiteral("gross")).toDouble(), 529.87);
}

TEST(JavascriptEInvoiceAPI, RendersJsonAndRefusesEmptyInput)
{
    LogCapture log;
    JavascriptEInvoiceAPI api;
    EXPECT_FALSE(offMainThread([&] { return api.pdfFromJson({}); }));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("#js Empty JSON provided for PDF generation")));
    EXPECT_FALSE(offMainThread([&] { return api.pdfFromXmlBin({}, nullptr, false); }));
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning).contains(QStringLiteral("#js Empty XML data provided")));
    EXPECT_FALSE(offMainThread([&] { return api.parseEInvoiceBin({}, nullptr, false); }));

    const QVariantMap invoice {
        {QStringLiteral("number"), QStringLiteral("A-17")},
        {QStringLiteral("currency"), QStringLiteral("CHF")},
        {QStringLiteral("gross"), 107.7},
        {QStringLiteral("seller"),
         QVariantMap {{QStringLiteral("name"), QStringLiteral("Käserei Müller")}}},
    };
    const auto pdf = offMainThread([&] { return api.pdfFromJson(invoice); });
    ASSERT_TRUE(pdf);
    const QString text = scripttest::pdfText(*pdf);
    EXPECT_TRUE(text.contains(u"A-17"));
    EXPECT_TRUE(text.contains(u"107.70 CHF"));
    EXPECT_TRUE(text.contains(u"Käserei Müller"));
}

TEST(JavascriptEInvoiceAPI, BlockingCallsAreRefusedOnTheMainThread)
{
    RecordingEInvoiceAPI api;
    EXPECT_FALSE(
        api.parseEInvoiceBin(fixture(QStringLiteral("EN16931_Einfach.cii.xml")), nullptr, false));
    EXPECT_FALSE(api.filled);
}

// Invoices of public collections (a few copied into the fixtures): the German invoices agree
// in their three forms, and every official example is read.
TEST(JavascriptEInvoiceAPI, PublicInvoicesAgreeInEveryForm)
{
    const QDir data(QStringLiteral(FOLVARA_FIXTURES_DIR "/einvoice/corpus"));
    ASSERT_TRUE(data.exists());
    const QDir cii(data.filePath(QStringLiteral("xml-rechnung/CII")));
    // Forms that carry another version of the invoice than the CII file beside them: the
    // XRECHNUNG PDFs embed the 2018 issue (other dates), and the UBL of the not validating
    // sample states other tax amounts and no IBAN.
    const QStringList differing {QStringLiteral("FX/XRECHNUNG_"),
                                 QStringLiteral("UBL/not_validating_")};
    int compared = 0;
    for (const QString &file : cii.entryList({QStringLiteral("*.cii.xml")})) {
        SCOPED_TRACE(file.toStdString());
        const QString base = file.chopped(8);
        const auto read = [&](const QString &path) {
            QFile f(data.filePath(path));
            return f.open(QIODevice::ReadOnly) ? readInvoice(f.readAll()) : std::nullopt;
        };
        const auto fromCii = read(QStringLiteral("xml-rechnung/CII/") + file);
        ASSERT_TRUE(fromCii);
        const QString expected
            = describe(comparable(fromCii->value(QStringLiteral("invoice")).toMap()));
        for (const QString &other : {QStringLiteral("xml-rechnung/UBL/%1.ubl.xml").arg(base),
                                     QStringLiteral("xml-rechnung/FX/%1.pdf").arg(base)}) {
            if (!QFileInfo::exists(data.filePath(other))
                || std::any_of(differing.cbegin(), differing.cend(),
                               [&](const QString &prefix) { return other.contains(prefix); }))
                continue;
            const auto values = read(other);
            ASSERT_TRUE(values) << other.toStdString();
            EXPECT_EQ(expected,
                      describe(comparable(values->value(QStringLiteral("invoice")).toMap())))
                << other.toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    for (const QString &folder :
         {QStringLiteral("en16931/cii/examples"), QStringLiteral("en16931/ubl/examples")}) {
        const QDir examples(data.filePath(folder));
        for (const QString &file : examples.entryList(QDir::Files)) {
            SCOPED_TRACE(file.toStdString());
            QFile f(examples.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const auto values = readInvoice(f.readAll());
            ASSERT_TRUE(values);
            EXPECT_TRUE(values->contains(QStringLiteral("gross"))
                        || values->contains(QStringLiteral("due")));
        }
    }
}
