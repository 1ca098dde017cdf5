/*
 * Runs sample invoices through JavascriptFeaturesAPI and compares the proposed values with
 * expected ones. The import tests build a small PDF in memory, have it turned into text and words,
 * and read the returned map by keys such as gross, date and iban. Other tests look at the
 * configuration handed to the script, at the values found on a single page, or feed a
 * SmartFoundDocument directly without a PDF. Settings live in a test database and are shared by
 * pointer between a test and its library stub, so a value must be set before the import that is to
 * see it. A refused input shows as an empty optional, which the tests check before they look
 * inside.
 */
#include "Database/Schema/settings-schema.h"
#include "Javascript/javascript-features-api.h"
#include "Javascript/qk-script-library.h"
#include "Javascript/script-test-support.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "support/hang-guard.h"
#include "support/library-database.h"
#include "support/locale-scope.h"
#include "support/log-capture.h"

#include <QJsonDocument>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {
// A library reduced to the three answers these tests vary. Currency and state are fixed at
// construction, so a test that needs another state builds another object. The settings are held by
// shared pointer, not copied, so a change the test makes later is seen by the next read through
// the same object.
class TestLibrary : public QKScriptLibrary
{
public:
    TestLibrary(QString currency, LibraryState state, std::shared_ptr<SettingsSchema> settings)
        : m_currency(std::move(currency)), m_state(state), m_settings(std::move(settings))
    { }
    QString currency() const override { return m_currency; }
    LibraryState libraryState() const override { return m_state; }
    std::shared_ptr<SettingsSchema> settingsShare() const override { return m_settings; }

private:
    QString m_currency;
    LibraryState m_state;
    std::shared_ptr<SettingsSchema> m_settings;
};

// The project's JSON text, which writes decimals as numbers and sorts keys.
QString json(const QVariant &value)
{
    // Comparing the written text means that both sides need the same JSON form, not the same
    // variant type. It also lets a whole configuration be checked against one literal.
    return vqJSONString(value);
}

// Each call builds its own API object, so no case can lean on what an earlier one left in it.
// Without a library the configuration follows the current locale; an empty result means that the
// import was refused.
std::optional<QVariantMap> importFeatures(const QByteArray &pdf,
                                          const QKScriptLibrary *library = nullptr)
{
    return JavascriptFeaturesAPI().parseFeaturesForImport(pdf, library);
}
} // namespace

// With no library there are no settings to read, so only the currency varies with the locale. The
// page limit is null, the tax rates are empty and the day is taken to come before the month.
TEST(JavascriptFeaturesAPI, ConfigurationWithoutLibraryFollowsTheLocale)
{
    // The C locale belongs to no country and so has no currency of its own; USD is what must come
    // out for it.
    const struct
    {
        QLocale locale;
        const char *currency;
    } cases[] = {{QLocale(QLocale::German, QLocale::Germany), "EUR"},
                 {QLocale(QLocale::English, QLocale::UnitedKingdom), "GBP"},
                 {QLocale::c(), "USD"}};
    for (const auto &c : cases) {
        // The scope is an object of the loop body, so it lives through the check of its own case
        // and ends before the next locale is set.
        testsupport::LocaleScope scope(c.locale);
        EXPECT_EQ(json(JavascriptFeaturesAPI::featureConfiguration(nullptr)),
                  QStringLiteral(R"({"currency":"%1","debug":false,"maxPages":null,)"
                                 R"("preferMDY":false,"taxRates":[]})")
                      .arg(QLatin1String(c.currency)));
    }
    EXPECT_EQ(json(JavascriptFeaturesAPI::foundConfiguration(nullptr)),
              u"{\"debug\":false,\"preferMDY\":false}");
}

// The same settings object is offered by a ready library and by two that are not ready. Only the
// first may let it through to the configuration.
TEST(JavascriptFeaturesAPI, ConfigurationReadsTheSettingsOnlyOfAReadyLibrary)
{
    // The database is declared first and so destroyed last, after the settings pointer and the
    // libraries that refer to it.
    dbtest::LibraryDatabase db;
    const std::shared_ptr<SettingsSchema> settings = SettingsSchema::vqSingleton(*db.main());
    // The rates are given as 19 and 7, and their names would sort as text in that order too, "19"
    // before "7". The expected [7,19] therefore shows that the configuration lists them by number.
    settings->vqSetTaxRatesList({{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}});
    settings->setSFeatureDateFormatMDY(true);
    // Zero does not reach the script as zero pages: the configuration below must say 3. A positive
    // value such as the 5 set later is passed on as it stands.
    settings->setVqFeaturePages(0);

    const TestLibrary ready(QStringLiteral("CHF"), LibraryState::ready, settings);
    EXPECT_EQ(json(JavascriptFeaturesAPI::featureConfiguration(&ready)),
              u"{\"currency\":\"CHF\",\"debug\":false,\"maxPages\":3,\"preferMDY\":true,"
              "\"taxRates\":[7,19]}");
    EXPECT_EQ(json(JavascriptFeaturesAPI::foundConfiguration(&ready)),
              u"{\"debug\":false,\"preferMDY\":true}");
    settings->setVqFeaturePages(5);
    EXPECT_EQ(JavascriptFeaturesAPI::featureConfiguration(&ready).value(QStringLiteral("maxPages")),
              5);

    // The settings still hold 5 pages, month first and two tax rates, yet none of it may show
    // here. The currency does, since the library itself answers for it and not the settings.
    for (const LibraryState state : {LibraryState::initializing, LibraryState::closing}) {
        const TestLibrary notReady(QStringLiteral("CHF"), state, settings);
        EXPECT_EQ(json(JavascriptFeaturesAPI::featureConfiguration(&notReady)),
                  u"{\"currency\":\"CHF\",\"debug\":false,\"maxPages\":null,\"preferMDY\":false,"
                  "\"taxRates\":[]}");
    }
}

// Invoices of several languages and layouts, made as born-digital PDFs, and what must be
// proposed for each. An empty expectation means the key must be absent.
TEST(JavascriptFeaturesAPI, ProposesTheValuesOfBornDigitalInvoices)
{
    // The amounts of the first two invoices add up, so the proposals can be checked against each
    // other: 1.250,00 plus 19 % (237,50) is 1.487,50, and $1,200.00 plus 8.25 % ($99.00) is
    // $1,299.00. Each of the two also carries a second or third date, such as the due date, that
    // must not be taken for the invoice date.
    const struct
    {
        const char *what;
        QStringList lines;
        // Only the keys listed here are checked; another value the script proposes does not fail
        // the case. A date is one number, year * 10000 + month * 100 + day, so 5 March 2024 is
        // 20240305 whichever way the invoice writes it.
        QVariantMap expected;
    } cases[] = {
        {"German invoice",
         {QStringLiteral("Muster Bürobedarf GmbH"), QStringLiteral("Rechnung Nr. RE-2024-0815"),
          QStringLiteral("Lieferdatum: 01.03.2024"), QStringLiteral("Rechnungsdatum: 05.03.2024"),
          QStringLiteral("Druckerpapier    2    12,50 €    25,00 €"),
          QStringLiteral("Nettobetrag    1.250,00 €"), QStringLiteral("MwSt. 19 %    237,50 €"),
          QStringLiteral("Gesamtbetrag    1.487,50 €"), QStringLiteral("Zahlbar bis 19.03.2024"),
          QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"),
          QStringLiteral("USt-IdNr. DE 136 695 976")},
         {{QStringLiteral("date"), 20240305},
          {QStringLiteral("gross"), 1487.5},
          {QStringLiteral("currency"), QStringLiteral("EUR")},
          {QStringLiteral("tax"), 237.5},
          {QStringLiteral("taxRate"), 19},
          {QStringLiteral("iban"), QStringLiteral("DE89370400440532013000")},
          {QStringLiteral("vatId"), QStringLiteral("DE136695976")},
          {QStringLiteral("invoiceNumber"), QStringLiteral("RE-2024-0815")},
          {QStringLiteral("title"), QStringLiteral("Muster Bürobedarf GmbH")}}},
        {"US invoice",
         {QStringLiteral("Harbor Telecom LLC"), QStringLiteral("Invoice Number: 10-4471"),
          QStringLiteral("Invoice Date: March 5, 2024"), QStringLiteral("Due Date: April 4, 2024"),
          QStringLiteral("Subtotal    $1,200.00"), QStringLiteral("Sales Tax (8.25%)    $99.00"),
          QStringLiteral("Total Due    $1,299.00")},
         {{QStringLiteral("date"), 20240305},
          {QStringLiteral("gross"), 1299},
          {QStringLiteral("currency"), QStringLiteral("USD")},
          {QStringLiteral("invoiceNumber"), QStringLiteral("10-4471")},
          {QStringLiteral("iban"), QVariant()}}},
        {"French invoice with the gross in the last column",
         {QStringLiteral("Facture n° F2024-77 du 5 mars 2024"),
          QStringLiteral("Date limite de paiement le 04/04/2024"),
          QStringLiteral("Total facture    100,00    20,00    120,00"),
          QStringLiteral("TVA 20 %    20,00 €")},
         {{QStringLiteral("date"), 20240305},
          {QStringLiteral("gross"), 120},
          {QStringLiteral("currency"), QStringLiteral("EUR")},
          {QStringLiteral("taxRate"), 20}}},
        {"an IBAN whose check digits are wrong is not proposed",
         {QStringLiteral("Rechnung 2024-1"), QStringLiteral("Datum 02.01.2024"),
          QStringLiteral("Summe 10,00 EUR"), QStringLiteral("IBAN DE00 3704 0044 0532 0130 00")},
         {{QStringLiteral("gross"), 10}, {QStringLiteral("iban"), QVariant()}}},
        {"a receipt whose number stands under its column label",
         {QStringLiteral("Booking ID    Payment Mode"), QStringLiteral("IBZY2087    Cash at Hotel"),
          QStringLiteral("Date: 31/12/2017"), QStringLiteral("Grand Total    Rs 1939")},
         {{QStringLiteral("invoiceNumber"), QStringLiteral("IBZY2087")},
          {QStringLiteral("gross"), 1939},
          {QStringLiteral("currency"), QStringLiteral("INR")},
          {QStringLiteral("date"), 20171231}}},
        // Only a folded label finds the gross; without it the larger marked amount would win.
        {"a gross label written in capitals with an accent",
         {QStringLiteral("Facture F-1"), QStringLiteral("Acompte    100,00 €"),
          QStringLiteral("NET À PAYER    59,90 €")},
         {{QStringLiteral("gross"), 59.9}, {QStringLiteral("currency"), QStringLiteral("EUR")}}},
        {"Polish receipt in złoty",
         {QStringLiteral("Data wystawienia: 2021-01-01"),
          QStringLiteral("Razem:    257,59    59,24    316,83"),
          QStringLiteral("Do zapłaty: 316,83 zł")},
         {{QStringLiteral("date"), 20210101},
          {QStringLiteral("gross"), 316.83},
          {QStringLiteral("currency"), QStringLiteral("PLN")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QVariantMap> info = importFeatures(scripttest::textPdf(c.lines));
        ASSERT_TRUE(info);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // Absence is tested with contains(), because value() returns an invalid variant for a
            // missing key and could not tell that from a key stored with an invalid value.
            if (!it.value().isValid())
                EXPECT_FALSE(info->contains(it.key())) << json(info->value(it.key())).toStdString();
            else
                EXPECT_EQ(json(QVariantList {info->value(it.key())}),
                          json(QVariantList {it.value()}));
        }
        // These PDFs carry their own text, so nothing has to be recognised from an image and the
        // result must say so.
        EXPECT_EQ(info->value(QStringLiteral("ocr")), false);
        EXPECT_TRUE(info->value(QStringLiteral("text")).toString().contains(c.lines.first()));
    }
}

// A page of rows whose cells stand in columns 110 points apart, as the cells of a table.
QByteArray tablePdf(const QList<QStringList> &rows)
{
    TextPdfPage page;
    // Rows start 40 points from the top and stand 16 apart at a font size of 10, so neighbouring
    // rows do not overlap.
    double y = 40;
    for (const QStringList &row : rows) {
        for (qsizetype cell = 0; cell < row.size(); ++cell) {
            // An empty cell writes nothing but still counts for the position. A row of a label, an
            // empty cell and an amount puts the amount at 40 + 2 * 110 = 260, leaving the column
            // at 150 free.
            if (!row[cell].isEmpty())
                page.lines.append({40 + 110.0 * double(cell), y, 10, row[cell]});
        }
        y += 16;
    }
    // If the PDF cannot be written, the empty bytes are refused by the import, so the caller's
    // check of the optional reports it and the test does not go on with a missing value.
    return writeTextPdf({page}).value_or(QByteArray());
}

// The causes by which the values of real invoices were missed, each with the least text that
// shows it: the value proposed, and none where the value must not be proposed.
TEST(JavascriptFeaturesAPI, ReadsTheValuesOfRealInvoicesByTheirLabels)
{
    // Many of these rows hold a tempting wrong answer beside the right one. With a prepayment,
    // 197,65 less 50,00 leaves 147,65 to pay, and the gross must still be 197,65. For the credit
    // note, -59,50 must win over 12,00, so the largest amount is not enough of a rule. In the
    // opening hours, "Fr." before 08.30 looks like a franc mark before an amount.
    const struct
    {
        const char *what;
        // Cells are placed by their index, so an empty string matters: in the wrapped IBAN it puts
        // "8882 72" straight under the first part. The 16 characters above and these 6 make the 22
        // of a German IBAN.
        QList<QStringList> rows;
        const char *key;
        // One value per case, for the key above. An invalid variant means that the key must not be
        // proposed at all, as for the sum without tax, where neither 473,00 nor the 0,00 of the
        // surcharges is a gross.
        QVariant expected;
    } cases[] = {
        {"a form's version date in the header loses to the invoice's own",
         {{QStringLiteral("Stylesheet-Version: 2.5 vom 10.01.2023")},
          {QStringLiteral("Handelsrechnung (380) Nr. 471102 vom 05.06.2018")}},
         "date",
         20180605},
        {"the date of an associated invoice loses to the date",
         {{QStringLiteral("DATE DE FACTURE ASSOCIÉE : 30/11/2018")},
          {QStringLiteral("Date :"), QStringLiteral("31/12/2018")}},
         "date",
         20181231},
        {"a delivery date in the header loses to the invoice date",
         {{QStringLiteral("Lieferdatum: 03.06.2018")},
          {QStringLiteral("Invoice # RE-508 issued at 2018-06-05")}},
         "date",
         20180605},
        {"the date of the order an invoice answers loses to the date",
         {{QStringLiteral("Ihre Bestellung vom 01.03.2024")},
          {QStringLiteral("Datum: 05.03.2024")}},
         "date",
         20240305},
        {"the gross is labelled apart from the amount due after a prepayment",
         {{QStringLiteral("Bruttosumme"), QString(), QStringLiteral("197,65")},
          {QStringLiteral("Erhaltene Anzahlungen"), QString(), QStringLiteral("50,00")},
          {QStringLiteral("Zahlbetrag"), QString(), QStringLiteral("147,65")}},
         "gross",
         197.65},
        {"the amount due stands in where no gross is labelled",
         {{QStringLiteral("Net total: 496.00 €")},
          {QStringLiteral("VAT total: 75.04 €")},
          {QStringLiteral("Due payable: 571.04 €")}},
         "gross",
         571.04},
        {"a sum without tax is no gross",
         {{QStringLiteral("Rechnungssumme ohne USt."), QString(), QStringLiteral("473,00")},
          {QStringLiteral("Gesamtbetrag der Zuschläge"), QString(), QStringLiteral("0,00")}},
         "gross",
         QVariant()},
        {"the total of the table beats a sum named in a sentence",
         {{QStringLiteral("Der Gesamtbetrag von 238,00 EUR für beide Lieferungen wird abgebucht.")},
          {QStringLiteral("Gesamtbetrag"), QString(), QStringLiteral("119,00 EUR")}},
         "gross",
         119},
        {"a label whose word the PDF sets in pieces",
         {{QStringLiteral("Positionssumme"), QString(), QStringLiteral("457,20")},
          {QStringLiteral("Br uttosumme"), QString(), QStringLiteral("518,99")}},
         "gross",
         518.99},
        {"the head of a column names the figures under it",
         {{QStringLiteral("Warenwert"), QStringLiteral("MwSt-Betrag"), QStringLiteral("Endbetrag")},
          {QStringLiteral("326,50"), QStringLiteral("61,07"), QStringLiteral("382,47")},
          {QStringLiteral("457,20"), QStringLiteral("70,00"), QStringLiteral("518,99")}},
         "gross",
         518.99},
        {"a row's label with the head of the figure's column",
         {{QString(), QStringLiteral("Montant HT"), QStringLiteral("Montant TVA"),
           QStringLiteral("Montant TTC")},
          {QStringLiteral("Total facture"), QStringLiteral("24,99"), QStringLiteral("5,00"),
           QStringLiteral("29,99")}},
         "gross",
         29.99},
        {"a plain column head of line amounts is no total",
         {{QStringLiteral("Product"), QStringLiteral("Price"), QStringLiteral("Total")},
          {QStringLiteral("Ballons"), QStringLiteral("0.79 €"), QStringLiteral("316.00 €")},
          {QStringLiteral("Due payable: 571.04 €")}},
         "gross",
         571.04},
        {"a lone label right above its amount is no column head",
         {{QStringLiteral("Kaffee"), QString(), QStringLiteral("2,50")},
          {QString(), QString(), QStringLiteral("SUMME")},
          {QString(), QString(), QStringLiteral("12,50")}},
         "gross",
         12.5},
        {"a credit note keeps the sign of its total",
         {{QStringLiteral("Avoir AV-2017-0005")},
          {QStringLiteral("Total HT"), QString(), QStringLiteral("-218,48 €")},
          {QStringLiteral("Total TTC"), QString(), QStringLiteral("-233,47 €")}},
         "gross",
         -233.47},
        {"a credit note's negative total beats a positive amount",
         {{QStringLiteral("Gutschrift Nr. 88")},
          {QStringLiteral("Betrag"), QString(), QStringLiteral("12,00 €")},
          {QStringLiteral("Gesamtbetrag"), QString(), QStringLiteral("-59,50 €")}},
         "gross",
         -59.5},
        {"opening hours are no Swiss francs",
         {{QStringLiteral("Mo.-Fr. 08.30 - 12.30 Uhr")},
          {QStringLiteral("Bruttosumme"), QString(), QStringLiteral("50,00 EUR")}},
         "currency",
         QStringLiteral("EUR")},
        {"a labelled currency outweighs marks elsewhere",
         {{QStringLiteral("Währung:"), QStringLiteral("EUR")},
          {QStringLiteral("Kontogebühr 1,00 CHF")},
          {QStringLiteral("Bruttosumme"), QString(), QStringLiteral("50,00")}},
         "currency",
         QStringLiteral("EUR")},
        {"an IBAN wrapped in a narrow column",
         {{QStringLiteral("Bank"), QStringLiteral("IBAN")},
          {QStringLiteral("Weltweit Bank"), QStringLiteral("DE67 1004 8392 7221")},
          {QString(), QStringLiteral("8882 72")}},
         "iban",
         QStringLiteral("DE67100483927221888272")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QVariantMap> info = importFeatures(tablePdf(c.rows));
        ASSERT_TRUE(info);
        const QString key = QLatin1String(c.key);
        if (!c.expected.isValid())
            EXPECT_FALSE(info->contains(key)) << json(info->value(key)).toStdString();
        else
            EXPECT_EQ(json(QVariantList {info->value(key)}), json(QVariantList {c.expected}));
    }
}

// Input is refused at two points with a warning of its own for each: empty bytes before anything
// is read, and bytes that are no PDF when the document cannot be extracted. A valid PDF with a
// blank page is neither, and gives a result without values.
TEST(JavascriptFeaturesAPI, ImportRefusesWhatHoldsNoText)
{
    // The capture has to exist before the calls whose warnings are looked up in it.
    LogCapture log;
    EXPECT_FALSE(importFeatures({}));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("#js parseFeaturesForImport: Input data is empty")));
    EXPECT_FALSE(importFeatures("no PDF at all"));
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning)
            .contains(QStringLiteral(
                "#js parseFeaturesForImport: Failed to extract SmartFoundDocument from PDF data")));

    // A page without any text still goes to the script; its text is then the empty text.
    const std::optional<QVariantMap> blank = importFeatures(scripttest::textPdf({}));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->value(QStringLiteral("text")), QString());
    EXPECT_FALSE(blank->contains(QStringLiteral("gross")));
}

// An import reads the library's settings once for both steps: how many first pages become
// words (the last page always does, where a longer invoice has its totals), and what the
// script is configured with (here the currency of a gross without a mark).
TEST(JavascriptFeaturesAPI, ImportFollowsTheLibrarysFeaturePagesAndCurrency)
{
    dbtest::LibraryDatabase db;
    const std::shared_ptr<SettingsSchema> settings = SettingsSchema::vqSingleton(*db.main());
    const TestLibrary library(QStringLiteral("CHF"), LibraryState::ready, settings);
    // Page one has a gross without a currency, page two a larger one in EUR, and page three no
    // amount. The third page is needed: without it page two would be the last one, and would be
    // read under both settings.
    const std::optional<QByteArray> pdf
        = writeTextPdf({{{{40, 40, 10, QStringLiteral("Rechnung 2024-7 vom 02.01.2024")},
                          {40, 60, 10, QStringLiteral("Gesamtbetrag 10,00")}}},
                        {{{40, 40, 10, QStringLiteral("Gesamtbetrag 99,00 EUR")}}},
                        {{{40, 40, 10, QStringLiteral("Seite 3 von 3")}}}});
    ASSERT_TRUE(pdf);
    // With one feature page the words come from pages one and three, so the gross is 10 and takes
    // CHF from the library. With two, page two joins them and its 99,00 EUR wins, mark included.
    const struct
    {
        int featurePages;
        double gross;
        const char *currency;
    } cases[] = {{1, 10, "CHF"}, {2, 99, "EUR"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.featurePages);
        // The library holds this same settings object, so the new limit applies to the very next
        // import without building another library.
        settings->setVqFeaturePages(c.featurePages);
        const std::optional<QVariantMap> info = importFeatures(*pdf, &library);
        ASSERT_TRUE(info);
        EXPECT_EQ(json(QVariantList {info->value(QStringLiteral("gross"))}),
                  json(QVariantList {c.gross}));
        EXPECT_EQ(info->value(QStringLiteral("currency")), QLatin1String(c.currency));
        // The text is that of every page, whatever the feature pages.
        EXPECT_TRUE(info->value(QStringLiteral("text")).toString().contains(u"99,00"));
    }
}

// The totals of a longer invoice stand on its last page, beyond the first feature pages.
TEST(JavascriptFeaturesAPI, ImportReadsTheLastPageBeyondTheFeaturePages)
{
    dbtest::LibraryDatabase db;
    const std::shared_ptr<SettingsSchema> settings = SettingsSchema::vqSingleton(*db.main());
    // A limit of one makes page one and the last page the ones that become words. The date must
    // then come from the first and the gross of 42 from the third, which shows that the last page
    // is added to the first pages and does not replace them.
    settings->setVqFeaturePages(1);
    const TestLibrary library(QStringLiteral("EUR"), LibraryState::ready, settings);
    const std::optional<QByteArray> pdf
        = writeTextPdf({{{{40, 40, 10, QStringLiteral("Rechnung 2024-9 vom 03.01.2024")}}},
                        {{{40, 40, 10, QStringLiteral("Pos. 1    Beratung    30,00")}}},
                        {{{40, 40, 10, QStringLiteral("Bruttosumme    42,00")}}}});
    ASSERT_TRUE(pdf);
    const std::optional<QVariantMap> info = importFeatures(*pdf, &library);
    ASSERT_TRUE(info);
    EXPECT_EQ(json(QVariantList {info->value(QStringLiteral("gross"))}), json(QVariantList {42}));
    EXPECT_EQ(info->value(QStringLiteral("date")), 20240103);
}

// Import threads read their PDFs at the same time, each on its own thread, while the settings
// come from the main thread: every one gets what a read on the main thread gives.
TEST(JavascriptFeaturesAPI, ImportThreadsReadTheirPDFsAtOnce)
{
    dbtest::LibraryDatabase db;
    const std::shared_ptr<SettingsSchema> settings = SettingsSchema::vqSingleton(*db.main());
    settings->setVqFeaturePages(1);
    const TestLibrary library(QStringLiteral("CHF"), LibraryState::ready, settings);
    const std::optional<QByteArray> pdf
        = writeTextPdf({{{{40, 40, 10, QStringLiteral("Rechnung 2024-7 vom 02.01.2024")},
                          {40, 60, 10, QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")},
                          {40, 80, 10, QStringLiteral("Gesamtbetrag 10,00")}}},
                        {{{40, 40, 10, QStringLiteral("Gesamtbetrag 99,00 EUR")}}},
                        {{{40, 40, 10, QStringLiteral("Seite 3 von 3")}}}});
    ASSERT_TRUE(pdf);
    // The reference is read on the main thread before any worker starts. The check of 10 below
    // makes sure that the page limit was in force, as 99,00 EUR on page two would otherwise win,
    // and that the threads are not compared with a map lacking the gross.
    const std::optional<QVariantMap> expected = importFeatures(*pdf, &library);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->value(QStringLiteral("gross")).toDouble(), 10);

    constexpr int threads = 4;
    constexpr int rounds = 5;
    // Each worker appends only to the list at its own index, so the lists need no lock. The main
    // thread reads them after the join.
    QStringList results[threads];
    // Atomic because the main thread polls it while the workers count it up.
    std::atomic<int> finished {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value, since the loop changes it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined before the test
        // returns.
        workers.emplace_back([&, t] {
            JavascriptFeaturesAPI script;
            // One API object serves all rounds of its thread. A failed read is stored as an empty
            // map, whose text differs from the expected one, so it shows in the comparison instead
            // of being lost.
            for (int round = 0; round < rounds; ++round)
                results[t].append(
                    json(script.parseFeaturesForImport(*pdf, &library).value_or(QVariantMap())));
            ++finished;
        });
    }
    // The workers' settings reads are served here.
    EXPECT_TRUE(vqWaitWithEventLoop([&] { return finished == threads; }, std::chrono::minutes(2)));
    for (std::thread &worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        // The expected list repeats the reference once per round, so a missing round fails as well
        // as a differing one.
        EXPECT_EQ(results[t], QStringList(QList<QString>(rounds, json(*expected))));
    }
}

// The page of an open document is read here, not the bytes of a PDF, and every found value must
// come with a box of positive size that lies where its line was printed.
TEST(JavascriptFeaturesAPI, FoundValuesCarryTheirBoxesOnThePage)
{
    const QByteArray pdf = scripttest::textPdf(
        {QStringLiteral("Invoice date: 05/03/2024"), QStringLiteral("Total    99,95 EUR"),
         QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")});
    const auto document = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    const auto page = document->page(0);
    ASSERT_TRUE(page);
    // The script is lent a plain pointer; the page stays owned by the local variable, which
    // outlives the call.
    const std::optional<QVariantMap> result
        = JavascriptFeaturesAPI().parseFeaturesFromPdfPage(page.get(), nullptr);
    ASSERT_TRUE(result);
    const QSizeF size = page->bounds(platform::PDFDisplayBox::mediaBox).size();
    QStringList types;
    for (const QVariant &entry :
         result->value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList()) {
        const QVariantMap found = entry.toMap();
        types.append(found.value(QStringLiteral("type")).toString());
        const QVariantMap box = found.value(QStringLiteral("box")).toMap();
        const double x = box.value(QStringLiteral("x")).toDouble();
        const double y = box.value(QStringLiteral("y")).toDouble();
        EXPECT_GT(box.value(QStringLiteral("w")).toDouble(), 0);
        EXPECT_GT(box.value(QStringLiteral("h")).toDouble(), 0);
        // Top-left origin: the lines stand near the top of the page.
        EXPECT_TRUE(x >= 0 && x < size.width() && y >= 0 && y < size.height() / 3)
            << json(box).toStdString();
    }
    // Sorted because the order of the found values is not part of what is tested. The exact list
    // also guards the loop above, which would pass without a single check if nothing were found.
    types.sort();
    EXPECT_EQ(types.join(u','), u"amount,day,iban");
    // A null page is answered with an empty result.
    EXPECT_FALSE(JavascriptFeaturesAPI().parseFeaturesFromPdfPage(nullptr, nullptr));
}

// A found document can reach the script as a value or as its JSON text. Both ways get the same
// configuration, the one without a library, and must give the same result.
TEST(JavascriptFeaturesAPI, TheDocumentsValueAndItsJsonTextAreReadAlike)
{
    const QByteArray pdf = scripttest::textPdf(
        {QStringLiteral("Muster GmbH"), QStringLiteral("Rechnung Nr. RE-4711"),
         QStringLiteral("Datum: 05.03.2024"), QStringLiteral("MwSt. 19 % 19,00 EUR"),
         QStringLiteral("Gesamtbetrag    119,00 EUR"), QStringLiteral("USt-IdNr. DE 123 456 789"),
         QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")});
    std::optional<SmartFoundDocument> document
        = JavascriptFeaturesAPI::foundDocumentForPDF(pdf, nullptr);
    ASSERT_TRUE(document);
    JavascriptFeaturesAPI api;
    const std::optional<QVariantMap> fromValue = api.parseFeatures(*document, nullptr);
    // Calls the script method directly with the document's JSON text, in place of the conversion
    // that parseFeatures makes from the value.
    const std::optional<QVariantMap> fromText
        = api.call(api.methodName,
                   {QString::fromUtf8(*document->toData()),
                    JavascriptFeaturesAPI::featureConfiguration(nullptr)});
    ASSERT_TRUE(fromValue && fromText);
    EXPECT_EQ(json(*fromValue), json(*fromText));
    // The two results could agree and both be wrong, so two values are also checked against the
    // invoice itself.
    const QVariantMap info = fromValue->value(QStringLiteral("info")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("gross")).toDouble(), 119.0) << json(info).toStdString();
    EXPECT_EQ(info.value(QStringLiteral("vatId")).toString(), u"DE123456789");

    // A number without a JSON form refuses the document, as its JSON text would.
    (*document->pages)[0].items->first().box->x = std::numeric_limits<double>::quiet_NaN();
    LogCapture log;
    EXPECT_FALSE(api.parseFeatures(*document, nullptr));
    EXPECT_FALSE(api.parseFound(*document, nullptr));
    // Both calls above are refused, but exactly one warning may carry the name parseFeatures; the
    // refusal by parseFound must not be logged under that name.
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .filter(QStringLiteral("#js parseFeatures: JSON encoding failed"))
                    .size()
                == 1);
}

// VAT ids where a line holds one, glued to its country prefix or not, and where it holds none.
TEST(JavascriptFeaturesAPI, FindsVatIdsWhereverTheirPrefixStands)
{
    // The prefix may stand apart from the digits, as in "DE 123.456.789", whose spaces and dots
    // are dropped. It may also be missing where the label implies it: "NIP:" gives PL. In
    // "XDE123456789" a letter stands right before DE, so this is no VAT id.
    const struct
    {
        const char *line;
        const char *vatId; // none: no VAT id
    } cases[] = {
        {"ATU12345678", "ATU12345678"},
        {"Lieferant (NL123456789B01), Amsterdam", "NL123456789B01"},
        {"USt-IdNr.: DE 123.456.789", "DE123456789"},
        {"NIP: 123-456-78-90", "PL1234567890"},
        {"Kunde XDE123456789", nullptr},
        {"Seite 1 von 2", nullptr},
    };
    JavascriptFeaturesAPI api;
    for (const auto &c : cases) {
        // The document has text and no pages, so the id must be found from the text alone, without
        // words or boxes.
        SmartFoundDocument document;
        document.text = QString::fromUtf8(c.line);
        const std::optional<QVariantMap> result = api.parseFeatures(document, nullptr);
        ASSERT_TRUE(result) << c.line;
        const QVariantMap info = result->value(QStringLiteral("info")).toMap();
        if (c.vatId)
            EXPECT_EQ(info.value(QStringLiteral("vatId")).toString(), QString::fromUtf8(c.vatId))
                << c.line;
        else
            EXPECT_FALSE(info.contains(QStringLiteral("vatId"))) << c.line;
    }
}

namespace {
// Every word gets the same top and height, which puts them all on one line; only the place and
// width along the line vary.
SmartFoundBox wordBox(double x, double width)
{
    SmartFoundBox box;
    box.x = x;
    box.y = 50;
    box.w = width;
    box.h = 10;
    return box;
}
} // namespace

// Lines no document has: a long run of separators behind a legal form, and a line of 100,000
// amounts, each in the text and as words of one line. Each is read well within the time
// budget of the run (which stops what runs longer, so a slow read fails here) and still gives
// the issuer or the amounts.
TEST(JavascriptFeaturesAPI, LinesOfHostileLengthAreReadWithinTheBudget)
{
    // Created first, so that building the large documents falls under the limit as well as reading
    // them.
    const testenv::HangGuard guard("recognition of lines of hostile length",
                                   std::chrono::seconds(120));
    // Places each text as a word 30 wide every 40, which leaves a gap of 10 between neighbours.
    // For n words the last one ends at 10 + 40 * (n - 1) + 30 = 40 * n, and the page is 20 wider,
    // so every box lies on the page. The document's text is left unset, so only the words can be
    // read.
    const auto oneLine = [](const QStringList &texts) {
        QList<SmartFoundItem> items;
        for (qsizetype i = 0; i < texts.size(); ++i)
            items.append(SmartFoundItem(texts[i], wordBox(10 + 40.0 * double(i), 30)));
        SmartFoundPage page;
        page.size = SmartFoundSize(40.0 * double(texts.size()) + 20, 800);
        page.items = items;
        SmartFoundDocument document;
        document.pages = QList<SmartFoundPage> {page};
        return document;
    };
    SmartFoundDocument text;
    // The 90,000 pairs of dash and space make 180,000 characters. The x behind them keeps the run
    // from ending the line, so it cannot be dropped as trailing separators.
    text.text = QStringLiteral("Muster GmbH ") + QStringLiteral("- ").repeated(90000) + u'x';
    QStringList separators {QStringLiteral("Muster"), QStringLiteral("GmbH")};
    for (int i = 0; i < 100000; ++i)
        separators.append(QStringLiteral("-"));
    separators.append(QStringLiteral("x"));
    QStringList amounts;
    for (int i = 0; i < 100000; ++i)
        amounts.append(QStringLiteral("1,00"));

    const std::pair<const char *, SmartFoundDocument> issuers[] = {
        {"separators in the text", text},
        {"separators as words", oneLine(separators)},
    };
    JavascriptFeaturesAPI api;
    for (const auto &[what, document] : issuers) {
        SCOPED_TRACE(what);
        const std::optional<QVariantMap> result = api.parseFeatures(document, nullptr);
        ASSERT_TRUE(result);
        const QVariantMap info = result->value(QStringLiteral("info")).toMap();
        // The issuer must end at the legal form, with neither a dash nor the x behind it. The
        // failure message is cut to 300 characters because a result for such input may be very
        // long.
        EXPECT_EQ(info.value(QStringLiteral("title")), QStringLiteral("Muster GmbH"))
            << json(info).left(300).toStdString();
    }

    SmartFoundDocument amountsText;
    // With a space between them, 100,000 amounts of four characters make a line of 499,999
    // characters.
    amountsText.text = amounts.join(u' ');
    const std::pair<const char *, SmartFoundDocument> amountLines[] = {
        {"amounts in the text", amountsText},
        {"amounts as words", oneLine(amounts)},
    };
    for (const auto &[what, document] : amountLines) {
        SCOPED_TRACE(what);
        const std::optional<QVariantMap> result = api.parseFeatures(document, nullptr);
        ASSERT_TRUE(result);
        const QVariantList found
            = result->value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList();
        // The check must stop the test here, since first() may not be called on an empty list.
        // Only the first amount is compared, and the number of amounts found is left open; its
        // string is the text as printed, comma included.
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found.first().toMap().value(QStringLiteral("string")), QStringLiteral("1,00"));
    }
}
