/*
 * Feeds e-invoices as XML and as PDF attachments through JavascriptEInvoiceAPI and checks what the
 * script reads from them, what it refuses and what it renders. A subclass records the values
 * handed to populateDoc, readInvoice runs one parse on another thread and returns them, and most
 * tests compare the result as compact JSON text. Some tests hold the values against those stated
 * in the XML, others compare the same invoice in several syntaxes. The remaining ones cover
 * refusals with their log messages, PDF output and the ban on blocking calls on the main thread.
 */
#include "Javascript/data-registry.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Javascript/off-main-thread.h"
#include "Javascript/pdf-embedded-files.h"
#include "Javascript/script-test-support.h"
#include "Javascript/xml-tree-reader.h"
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
    // Empty until populateDoc has run, so it also tells whether a parse got as far as filling the
    // document.
    std::optional<QVariantMap> filled;
    bool skipped = false;

protected:
    // Replaces the real filling completely and does not touch the schema pointer, which is why the
    // tests can pass null for it.
    void populateDoc(const QVariantMap &info, DocumentSchema *, bool skipValues) override
    {
        filled = info;
        skipped = skipValues;
    }
};

// The invoice values of an e-invoice file, as the script read them; none when it refused.
std::optional<QVariantMap> readInvoice(const QByteArray &bytes)
{
    // The object is created, used and destroyed on the other thread; only the recorded map is
    // handed back.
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
        // value() gives a copy, so the reduced party has to be inserted again. A party that is
        // absent becomes an empty map, equally on both sides of a comparison.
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

// QVariantMap keeps its keys sorted, so equal maps give equal text whatever the order of
// insertion. Numbers are compared by value rather than by C++ type, and a failed comparison prints
// readable JSON.
QString describe(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// A PDF-shaped file whose one embedded file is `attachment`, Flate-compressed.
QByteArray pdfWithAttachment(const QByteArray &attachment)
{
    // qCompress writes the length in 4 bytes, then a zlib stream.
    const QByteArray compressed = qCompress(attachment, 9).mid(4);
    // The length comes from the compressed data, so the stream's extent is stated correctly. There
    // is no catalog and no cross-reference table: the embedded file has to be found from its own
    // object.
    return "%PDF-1.7\n1 0 obj\n<</Type /EmbeddedFile /Filter /FlateDecode /Length "
        + QByteArray::number(compressed.size()) + ">>\nstream\n" + compressed
        + "\nendstream\nendobj\n%%EOF\n";
}
} // namespace

TEST(JavascriptEInvoiceAPI, ReadsTheSameInvoiceFromCiiUblAndTheFacturXPdf)
{
    // For each sample the CII file is the reference, and both the UBL file and the PDF must give
    // the same text.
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
        // comparable() drops the form, so it is checked separately that the values came by way of
        // the PDF.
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
    // Dates are whole numbers in the order year, month, day: 5 March 2018 is 20180305.
    EXPECT_EQ(info->value(QStringLiteral("date")).toInt(), 20180305);
    EXPECT_EQ(info->value(QStringLiteral("currency")).toString(), u"EUR");
    EXPECT_EQ(info->value(QStringLiteral("title")).toString(), u"Lieferant GmbH");
    EXPECT_EQ(info->value(QStringLiteral("sellerVatId")).toString(), u"DE123456789");
    EXPECT_EQ(info->value(QStringLiteral("buyerName")).toString(), u"Kunden AG Mitte");
    // The stated amounts fit together: 473.00 net and 56.87 tax make 529.87 gross, and the two tax
    // amounts below, 19.25 and 37.62, add up to the 56.87.
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("net")).toDouble(), 473.00);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("tax")).toDouble(), 56.87);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("gross")).toDouble(), 529.87);
    EXPECT_DOUBLE_EQ(info->value(QStringLiteral("due")).toDouble(), 529.87);
    // Each entry is a pair of rate and tax amount.
    EXPECT_EQ(describe(info->value(QStringLiteral("taxes"))), u"[[7,19.25],[19,37.62]]");
    EXPECT_FALSE(info->contains(QStringLiteral("taxRate"))) << "two rates have no single rate";
    EXPECT_EQ(info->value(QStringLiteral("ocr")), false);
    EXPECT_TRUE(info->value(QStringLiteral("text")).toString().contains(u"529.87 EUR"));
}

// First-generation CII (root CrossIndustryDocument, attached to PDFs as "ZUGFeRD-invoice.xml"):
// the values its XML states, or the reason it is refused. The files are copies in the fixtures
// of every such file of the shared data but one, read where the shared data lies beside the
// repository: the damaged PDF, which the fixtures' PDF round trip does not yet write back whole.
struct FirstGenerationCase
{
    // The file name without a folder; it is looked up in two places by firstGenerationBytes.
    const char *file;
    // Exactly one of this and the refusal is set in each case, and the test branches on this one
    // being null.
    const char *values; // JSON of the document keys, or null for a refused file
    const char *refusal; // part of the reason given for a refused file
};

// Invoices that several files carry: a seller's two invoices and an extended-profile sample.
constexpr const char *invoice506
    = R"({"number":"RE-20171118/506","date":20171118,"sellerName":"Bei Spiel GmbH","sellerVatId":"DE136695976","title":"Bei Spiel GmbH","buyerName":"Theodor Est","iban":"DE88200800000970375700","currency":"EUR","type":"380","taxes":[[7,11.2],[19,63.84]],"tax":75.04,"net":496,"gross":571.04,"due":571.04})";
// Differs from the invoice above only in number and date; the amounts and parties are the same.
constexpr const char *invoice505
    = R"({"number":"RE-20170509/505","date":20170509,"sellerName":"Bei Spiel GmbH","sellerVatId":"DE136695976","title":"Bei Spiel GmbH","buyerName":"Theodor Est","iban":"DE88200800000970375700","currency":"EUR","type":"380","taxes":[[7,11.2],[19,63.84]],"tax":75.04,"net":496,"gross":571.04,"due":571.04})";
// States no IBAN and has two tax rates, so neither "iban" nor "taxRate" appears here, and the test
// checks that the script adds neither. The rates stand as 19 before 7, and the order counts in the
// comparison.
constexpr const char *invoiceR876
    = R"({"number":"R87654321012345","date":20130806,"sellerName":"MUSTERLIEFERANT GMBH","sellerVatId":"DE123456789","title":"MUSTERLIEFERANT GMBH","buyerName":"MUSTER-KUNDE GMBH","currency":"EUR","type":"380","taxes":[[19,61.07],[7,8.93]],"tax":70,"net":448.99,"gross":518.99,"due":518.99})";

// The case with a single rate is also the one that expects "taxRate"; the others with values list
// two rates. An XML file and a PDF may share an expectation because they carry the same invoice.
constexpr FirstGenerationCase firstGenerationCases[] = {
    {"validator__validV1.xml", invoice506, nullptr},
    {"library__migration__input__ZUGFeRD1-invoice.xml", invoice505, nullptr},
    {"library__zugferd_invoice.pdf",
     R"({"number":"2014-03","date":20140711,"sellerName":"Kraxi GmbH","sellerVatId":"DE123456789","title":"Kraxi GmbH","buyerName":"Papierflieger-Vertriebs-GmbH","currency":"EUR","type":"380","taxes":[[19,160.55]],"taxRate":19,"tax":160.55,"net":845,"gross":1005.55,"due":1005.55})",
     nullptr},
    {"validator__invalidV1.xml", nullptr, "no document header (HeaderExchangedDocument)"},
    {"validator__invalidV1TooMinimal.xml", nullptr, "no document header"},
    {"library__migration__input__ZUGFeRD1-invoice-adjusted.xml",
     R"({"number":"RE-20170509/506","date":20170510,"sellerName":"Bei Spiel GmbH","sellerVatId":"DE136695976","title":"Bei Spiel GmbH","buyerName":"Theodor Est","iban":"DE88200800000970375700","currency":"EUR","type":"380","taxes":[[7,11.2],[19,63.84]],"tax":75.04,"net":496,"gross":571.04,"due":571.04})",
     nullptr},
    // Valid in its form, with sums that do not add up: read as stated.
    {"validator__invalidV1addition.xml",
     R"({"number":"RE-20170509/505","date":20170509,"sellerName":"Bei Spiel GmbH","sellerVatId":"DE136695976","title":"Bei Spiel GmbH","buyerName":"Theodor Est","iban":"DE88200800000970375700","currency":"EUR","type":"380","taxes":[[7,11.2],[19,63.84]],"tax":75.04,"net":2496,"gross":1571.4,"due":1571.4})",
     nullptr},
    {"validator__invalidV1ExtraTags.xml", invoice506, nullptr},
    {"library__migration__input__ZUGFeRD1_COMFORT_Einfach.xml",
     R"({"number":"471102","date":20130305,"sellerName":"Lieferant GmbH","sellerVatId":"DE123456789","title":"Lieferant GmbH","buyerName":"Kunden AG Mitte","iban":"DE08700901001234567890","currency":"EUR","type":"380","taxes":[[7,19.25],[19,37.62]],"tax":56.87,"net":473,"gross":529.87,"due":529.87})",
     nullptr},
    {"library__migration__input__ZUGFeRD1_EXTENDED_Warenrechnung.xml", invoiceR876, nullptr},
    // A damaged PDF whose attachment still reads (in the shared data only).
    {"validator__corruptedV2PDF.pdf", invoice506, nullptr},
    {"library__MustangGnuaccountingBeispielRE-20170509_505.pdf", invoice505, nullptr},
    {"validator__invalidXMP.pdf", invoice506, nullptr},
    {"validator__invalidXMP-ParseError.pdf", invoice506, nullptr},
    {"validator__validV2PDF.pdf", invoice506, nullptr},
    {"validator__validV1WithAdditionalData.pdf", invoiceR876, nullptr},
};

// The one case that may be absent. A missing file of any other case fails the test.
constexpr const char *sharedOnlyCase = "validator__corruptedV2PDF.pdf";
const QString firstGenerationFolder = QStringLiteral("einvoice/zugferd1");
// The folder macro is a string literal set by the build and is joined with the path at compile
// time. The folder need not exist.
const QString firstGenerationShared = QStringLiteral(FOLVARA_SHARED_DATA_DIR "/einvoice/mustang");

// The bytes of a case's file: its copy in the fixtures, else the shared data's; none without
// either.
std::optional<QByteArray> firstGenerationBytes(const FirstGenerationCase &c)
{
    // The fixture copy comes first, so the shared data is consulted only when there is no copy
    // that can be opened.
    for (const QString &path :
         {testenv::fixturePath(firstGenerationFolder + u'/' + QLatin1String(c.file)),
          firstGenerationShared + u'/' + QLatin1String(c.file)}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

// The document keys the case states, as the script filled them.
QVariantMap statedKeys(const QVariantMap &info, const QVariantMap &expected)
{
    // A key the script did not fill is left out rather than added as null, so the comparison shows
    // it as missing. Keys the case does not state are ignored here.
    QVariantMap stated;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (info.contains(it.key()))
            stated.insert(it.key(), info.value(it.key()));
    }
    return stated;
}

TEST(JavascriptEInvoiceAPI, ReadsFirstGenerationCiiAsItsXmlStatesIt)
{
    for (const FirstGenerationCase &c : firstGenerationCases) {
        SCOPED_TRACE(c.file);
        const std::optional<QByteArray> bytes = firstGenerationBytes(c);
        // Skips just the damaged PDF when the shared data is absent; a missing fixture copy of
        // another case reaches the assertion below.
        if (!bytes && QLatin1String(c.file) == QLatin1String(sharedOnlyCase))
            continue;
        ASSERT_TRUE(bytes);
        LogCapture log;
        const auto info = readInvoice(*bytes);
        // For a refused file the reason has to appear somewhere in the warnings, not merely an
        // empty result.
        if (!c.values) {
            EXPECT_FALSE(info);
            EXPECT_TRUE(
                log.messages(VqLogLevel_warning).join(u'\n').contains(QLatin1String(c.refusal)))
                << log.messages(VqLogLevel_warning).join(u'\n').toStdString();
            continue;
        }
        ASSERT_TRUE(info);
        const QVariantMap expected
            = QJsonDocument::fromJson(QByteArray(c.values)).toVariant().toMap();
        // A typing error in a case's JSON would parse to an empty map, which would then agree with
        // an empty selection of keys and let the case pass unnoticed.
        ASSERT_FALSE(expected.isEmpty());
        // Both texts hold the same keys in the same order when all stated keys were filled, so one
        // comparison covers every value.
        EXPECT_EQ(describe(statedKeys(*info, expected)), describe(expected));
        // No value beyond those the XML states.
        for (const char *key : {"iban", "taxRate"})
            EXPECT_EQ(info->contains(QLatin1String(key)), expected.contains(QLatin1String(key)))
                << key;
        if (QLatin1String(c.file).endsWith(QLatin1String(".pdf"))) {
            EXPECT_EQ(info->value(QStringLiteral("invoice")).toMap().value(QStringLiteral("form")),
                      QStringLiteral("pdf"));
        }
    }
}

// Every file of the fixtures, and of the shared data where it lies beside the repository,
// whose XML has the first generation's root has its case.
TEST(JavascriptEInvoiceAPI, EveryFirstGenerationFileHasItsCase)
{
    QStringList known;
    for (const FirstGenerationCase &c : firstGenerationCases)
        known.append(QLatin1String(c.file));
    // A file that does not parse yields no map, so get_if gives null and the file counts as not of
    // this kind. The name is compared without a namespace prefix.
    const auto hasFirstGenerationRoot = [](const QByteArray &xml) {
        const auto tree = readXmlTree(xml);
        const auto *root = std::get_if<QVariantMap>(&tree);
        return root && root->value(QStringLiteral("name")).toString() == u"CrossIndustryDocument";
    };
    int found = 0;
    // Where the shared folder does not exist its list is empty and the inner loop does nothing. A
    // file present in both folders is counted twice.
    for (const QDir &data :
         {QDir(testenv::fixturePath(firstGenerationFolder)), QDir(firstGenerationShared)}) {
        for (const QString &name : data.entryList(QDir::Files)) {
            QFile file(data.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            bool first = false;
            // PDFs are recognised by their first bytes and XML by the file name. One attachment
            // with the right root is enough, and other files are ignored.
            if (bytes.startsWith("%PDF")) {
                for (const PdfEmbeddedFile &attachment : pdfEmbeddedFiles(bytes, 10 << 20))
                    first = first || hasFirstGenerationRoot(attachment.data);
            } else if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
                first = hasFirstGenerationRoot(bytes);
            }
            // Fails only for a file that has the root but no case; files of other kinds pass.
            EXPECT_TRUE(!first || known.contains(name)) << name.toStdString();
            found += first ? 1 : 0;
        }
    }
    // The shared data may be absent, and then one case has no file, hence the minus one. With 16
    // cases at least 15 files must be found, so an empty or misplaced fixture folder cannot pass.
    EXPECT_GE(found, int(std::size(firstGenerationCases)) - 1);
}

TEST(JavascriptEInvoiceAPI, RefusesHostileAndBrokenInputWithinTheTimeLimit)
{
    // Expanded, this would be 10 * 8 * 8 = 640 copies of "lol", just 1920 characters. The expected
    // reason is the declaration itself, so no size limit is needed to refuse it.
    const QByteArray laughs
        = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
          "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
          "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
          "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
          "<Invoice>&lol4;</Invoice>";
    // The declaration is refused before the entity could matter, so the named file has no part in
    // the result.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                                "\"file:///etc/passwd\">]><Invoice><ID>&x;</ID></Invoice>";
    // Well-formed apart from its size, so that the size has to be the reason for the refusal.
    QByteArray huge = "<Invoice><Note>";
    huge.append(QByteArray(100 * 1024 * 1024, 'x'));
    huge.append("</Note></Invoice>");
    // Opening and closing tags balance, 5000 levels below the root, which leaves the depth as the
    // only thing to object to.
    const QByteArray deep = QByteArray("<Invoice>") + QByteArray("<a>").repeated(5000)
        + QByteArray("</a>").repeated(5000) + "</Invoice>";
    QByteArray attributes
        = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"";
    // The names a0 to a49999 are all different, because a repeated attribute would already be
    // malformed XML. The root has the proper invoice namespace, so the refusal comes from the
    // count.
    for (int i = 0; i < 50000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "/>";
    // Only the root's name of an e-invoice, in other namespaces.
    const QByteArray order = "<Invoice xmlns=\"urn:example:orders\"><ID>1</ID></Invoice>";
    // Cases with a reason must warn. Cases without one are PDFs in which no usable invoice was
    // found, and these are reported only as information.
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
        {"many attributes on one element", attributes, "more than 256 attributes"},
        {"another XML", "<html><body/></html>", "not an e-invoice"},
        {"an Invoice root of another namespace", order, "not an e-invoice"},
        {"an Invoice root without namespace", "<Invoice><ID>1</ID></Invoice>", "not an e-invoice"},
        {"a CreditNote root in the invoice namespace",
         "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>",
         "not an e-invoice"},
        {"a CII root of another namespace",
         "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:example:cii\"/>", "not an e-invoice"},
        {"such a root attached", pdfWithAttachment(order), nullptr},
        {"neither XML nor PDF", "just text", "neither"},
        {"a PDF without attachment", scripttest::textPdf({QStringLiteral("Invoice")}), nullptr},
        {"a compressed bomb attached", pdfWithAttachment(QByteArray(64 * 1024 * 1024, '<')),
         nullptr},
        {"hostile XML attached", pdfWithAttachment(laughs), "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Measures the whole read, including the move to the other thread and the creation of the
        // script object.
        QElapsedTimer timer;
        timer.start();
        // Both groups give no invoice; they differ in what is logged.
        EXPECT_FALSE(readInvoice(c.bytes));
        EXPECT_LT(timer.elapsed(), 10000);
        const QStringList warnings = log.messages(VqLogLevel_warning);
        if (!c.reason) {
            // A PDF without invoice XML is the usual case: told once, as information.
            EXPECT_EQ(warnings, QStringList());
            EXPECT_EQ(log.messages(VqLogLevel_info).filter(u"no e-invoice XML").size(), 1);
            continue;
        }
        // The reason may stand anywhere in a warning and in either case. The general failure line
        // must follow from the same read, so the log holds both the cause and the outcome.
        EXPECT_TRUE(warnings.filter(QString::fromLatin1(c.reason), Qt::CaseInsensitive).size() > 0)
            << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.contains(QStringLiteral("#js Parsing e-invoice binary data failed")));
    }
}

TEST(JavascriptEInvoiceAPI, RendersXmlAsAReadablePdfAndFillsTheDocumentFirst)
{
    // Lives outside the lambda because its recorded values are read after the call; offMainThread
    // has returned by then, so the two threads do not touch it at once.
    RecordingEInvoiceAPI api;
    const std::optional<QByteArray> pdf = offMainThread([&] {
        // The last argument is passed on to populateDoc as skipValues, which the recorder keeps in
        // skipped.
        return api.pdfFromXmlBin(fixture(QStringLiteral("EN16931_Einfach.ubl.xml")), nullptr, true);
    });
    ASSERT_TRUE(pdf);
    const QString text = scripttest::pdfText(*pdf);
    // The text must hold the values as a reader sees them: the date 20180305 as 2018-03-05 and
    // amounts with two decimals and the currency.
    for (const char *shown : {"471102", "2018-03-05", "Lieferant GmbH", "Kunden AG Mitte",
                              "DE123456789", "473.00 EUR", "56.87 EUR", "529.87 EUR"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    // Rendering also fills the document, with the same values a plain parse would give.
    ASSERT_TRUE(api.filled);
    EXPECT_TRUE(api.skipped);
    EXPECT_DOUBLE_EQ(api.filled->value(QStringLiteral("gross")).toDouble(), 529.87);
}

TEST(JavascriptEInvoiceAPI, RendersJsonAndRefusesEmptyInput)
{
    LogCapture log;
    JavascriptEInvoiceAPI api;
    // An empty map, empty XML and empty binary data each give no result, and the two rendering
    // methods name the reason in a warning.
    EXPECT_FALSE(offMainThread([&] { return api.pdfFromJson({}); }));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("#js Empty JSON provided for PDF generation")));
    EXPECT_FALSE(offMainThread([&] { return api.pdfFromXmlBin({}, nullptr, false); }));
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning).contains(QStringLiteral("#js Empty XML data provided")));
    EXPECT_FALSE(offMainThread([&] { return api.parseEInvoiceBin({}, nullptr, false); }));

    // Only a few keys are given, so rendering has to cope without dates, buyer, taxes and lines.
    // The currency differs from that of the samples, and the seller's name has characters outside
    // ASCII.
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
    // The number 107.7 is printed with two decimals.
    EXPECT_TRUE(text.contains(u"107.70 CHF"));
    EXPECT_TRUE(text.contains(u"Käserei Müller"));
}

TEST(JavascriptEInvoiceAPI, BlockingCallsAreRefusedOnTheMainThread)
{
    RecordingEInvoiceAPI api;
    // The test itself runs on the main thread, so the direct call must be refused, and the empty
    // record below shows that nothing reached the document.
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
        // Cuts the eight characters of ".cii.xml" to get the name the other forms share.
        const QString base = file.chopped(8);
        // A file that cannot be opened and one that is refused both give none, so the callers
        // assert on the result.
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
            // Not every invoice exists in all three forms, so an absent file is passed over, as is
            // one whose path contains a prefix from the list above.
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
    // Guards against a pass in which the folder was empty or every counterpart was skipped.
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
            // Not every example states both totals; either one shows that the amounts were read.
            EXPECT_TRUE(values->contains(QStringLiteral("gross"))
                        || values->contains(QStringLiteral("due")));
        }
    }
}
