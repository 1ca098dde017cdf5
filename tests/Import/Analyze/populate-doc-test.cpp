/*
 * Runs populateDoc against document records in a test library database and checks which fields a
 * map of recognised values sets, keeps or clears. The fixture gives the database a workspace whose
 * default currency is EUR; settings() and document() then add the switches and a record that
 * already holds values, and must run before populateDoc. Three currencies keep the outcomes apart:
 * CHF means the document kept its own, EUR that the library's was written, USD that the recognised
 * one was taken. Tests that loop over cases insert their document into a new database on each
 * pass.
 */
#include "Cocoa/qk-classifier.h"
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Import/Analyze/populate-doc.h"
#include "Libs/Extensions/dates.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

using testsupport::dec;

namespace {

class PopulateDoc : public ::testing::Test
{
protected:
    PopulateDoc()
    {
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        // The library currency reaches populateDoc through this link, so a database that a test
        // makes for itself needs the same call before EUR can be written.
        vqSetWorkspace(*db.main(), workspace);
    }

    // The library's settings with the two recognition switches.
    void settings(bool takeTitle, bool takeCurrency)
    {
        // Stored under the schema's singleton uid. A test that leaves this call out has no
        // settings record at all, which counts as both switches off.
        db.insert(SettingsSchema::entityName.toString(), SettingsSchema::singletonUid.toString(),
                  {{QStringLiteral("sFeatureIdentifier"), takeTitle},
                   {QStringLiteral("sFeatureCurrency"), takeCurrency}});
    }

    // A document with values of its own, as the import gave it before recognition.
    std::shared_ptr<DocumentSchema> document()
    {
        auto doc = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc-1")));
        doc->setTitle(QStringLiteral("scan.pdf"));
        doc->setCurrencyCode(QStringLiteral("CHF"));
        doc->setGross(dec("1.00"));
        // Starts as true so that clearing shows: a missing or unusable "ocr" value must turn it to
        // false.
        doc->setOcr(true);
        return doc;
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
};

// The total and currency here differ from the values passed beside the text in the first test
// (119.005 and USD), so the fields checked there must come from the map entries and not from
// reading the text again.
const QString invoiceText = QStringLiteral("Invoice 42\nTotal 119,00 EUR\nDate 01.03.2024");

} // namespace

TEST_F(PopulateDoc, TakesEveryRecognisedValueWithItsDate)
{
    settings(true, true);
    const auto doc = document();
    // Goes into the map as a double and must come back as 1 March 2024. A whole number is
    // required: 19800.5 counts as no date in the last test.
    const int day = vqDayNumber(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    populateDoc({{QStringLiteral("text"), invoiceText},
                 {QStringLiteral("ocr"), true},
                 {QStringLiteral("title"), QStringLiteral("Invoice 42")},
                 {QStringLiteral("date"), double(day)},
                 {QStringLiteral("gross"), 119.005},
                 {QStringLiteral("tax"), 19},
                 {QStringLiteral("taxRate"), 19},
                 {QStringLiteral("iban"), QStringLiteral("DE89370400440532013000")},
                 {QStringLiteral("currency"), QStringLiteral("USD")}},
                *doc, false);
    EXPECT_EQ(doc->content(), invoiceText);
    // Compared with the classifier's own result for the same text, so a change in how the
    // fingerprint is made does not break this test.
    EXPECT_EQ(doc->metaData(), QKClassifier::metaData(std::optional(invoiceText)));
    EXPECT_TRUE(doc->ocr());
    EXPECT_EQ(doc->title(), u"Invoice 42");
    EXPECT_EQ(doc->date()->date(), QDate(2024, 3, 1));
    EXPECT_EQ(doc->gross(), dec("119.01")); // halves away from zero
    EXPECT_EQ(doc->tax(), dec("19"));
    // The keys are the tax rates as text; "taxRate" 19 alone is enough for one entry.
    EXPECT_EQ(doc->vqTaxDetailsObject().keys(), QStringList {QStringLiteral("19")});
    EXPECT_EQ(doc->iban(), u"DE89370400440532013000");
    EXPECT_EQ(doc->currencyCode(), u"USD");
}

TEST_F(PopulateDoc, SettingsOffKeepTheTitleAndWriteTheLibraryCurrency)
{
    // A record without the two values and no record at all must behave alike, since an unset
    // switch counts as off.
    for (const bool withSettingsRecord : {true, false}) {
        SCOPED_TRACE(withSettingsRecord ? "switches off" : "no settings record");
        // A new database for each pass, so that the settings record of the first pass cannot be
        // found in the second.
        dbtest::LibraryDatabase fresh;
        vqSetWorkspace(*fresh.main(), workspace);
        if (withSettingsRecord)
            fresh.insert(SettingsSchema::entityName.toString(),
                         SettingsSchema::singletonUid.toString());
        auto doc = std::dynamic_pointer_cast<DocumentSchema>(
            fresh.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc-1")));
        doc->setTitle(QStringLiteral("scan.pdf"));
        doc->setCurrencyCode(QStringLiteral("CHF"));
        populateDoc({{QStringLiteral("title"), QStringLiteral("Invoice 42")},
                     {QStringLiteral("currency"), QStringLiteral("USD")}},
                    *doc, false);
        EXPECT_EQ(doc->title(), u"scan.pdf");
        // Title and currency differ when their switch is off: the title stays, but the currency is
        // still written, with the library's EUR replacing both the document's CHF and the
        // recognised USD.
        EXPECT_EQ(doc->currencyCode(), u"EUR");
        EXPECT_EQ(fresh.recordWithUid(SettingsSchema::entityName.toString(),
                                      SettingsSchema::singletonUid.toString())
                      != nullptr,
                  withSettingsRecord); // never made by filling a document
    }
}

TEST_F(PopulateDoc, SkippingValuesChangesOnlyTextFingerprintAndFlag)
{
    settings(true, true);
    const auto doc = document();
    // Both switches are on, so it is the last argument, true, that holds the values back.
    populateDoc({{QStringLiteral("text"), invoiceText},
                 {QStringLiteral("title"), QStringLiteral("Invoice 42")},
                 {QStringLiteral("gross"), 119},
                 {QStringLiteral("currency"), QStringLiteral("USD")}},
                *doc, true);
    EXPECT_EQ(doc->content(), invoiceText);
    EXPECT_FALSE(doc->metaData().value_or(QString()).isEmpty());
    EXPECT_FALSE(doc->ocr()); // no "ocr" clears the flag
    EXPECT_EQ(doc->title(), u"scan.pdf");
    EXPECT_EQ(doc->gross(), dec("1.00"));
    // Neither the recognised USD nor the library's EUR is written: skipping values also skips the
    // fallback currency.
    EXPECT_EQ(doc->currencyCode(), u"CHF");
}

TEST_F(PopulateDoc, TaxAndTaxDetails)
{
    // Pairs are rate, then amount. {19, 19} and {7, 3.5} are the usable ones, and their amounts
    // add up to the 22.5 given as tax below. The others include a negative rate, a zero rate, a
    // zero amount, a pair without its amount and a bare number.
    const QVariantList taxes {QVariantList {19, 19},
                              QVariantList {7, 3.5},
                              QVariantList {-7, 1},
                              QVariantList {0, 2},
                              QVariantList {16, 0},
                              QVariantList {5},
                              QVariantList {QStringLiteral("19"), 1},
                              12};
    const struct
    {
        const char *name;
        QVariantMap info;
        // Without a value the document's tax must stay unset, and in those cases no details may
        // appear either, even when a rate or a usable list is given.
        std::optional<platform::Decimal> tax;
        QStringList details;
    } cases[] = {
        {"a rate gives one detail and the list is ignored",
         {{QStringLiteral("tax"), 22.5},
          {QStringLiteral("taxRate"), 19},
          {QStringLiteral("taxes"), taxes}},
         dec("22.5"),
         {QStringLiteral("19")}},
        {"from the list only positive rates with an amount",
         {{QStringLiteral("tax"), 22.5}, {QStringLiteral("taxes"), taxes}},
         dec("22.5"),
         {QStringLiteral("19"), QStringLiteral("7")}},
        {"a zero tax sets nothing",
         {{QStringLiteral("tax"), 0}, {QStringLiteral("taxRate"), 19}},
         std::nullopt,
         {}},
        {"a tax that rounds to zero sets nothing",
         {{QStringLiteral("tax"), 0.004}, {QStringLiteral("taxes"), taxes}},
         std::nullopt,
         {}},
        {"a tax given as text is no number",
         {{QStringLiteral("tax"), QStringLiteral("19")}},
         std::nullopt,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a document without tax or details; a record used again would carry over
        // those of the case before.
        dbtest::LibraryDatabase fresh;
        vqSetWorkspace(*fresh.main(), workspace);
        auto doc = std::dynamic_pointer_cast<DocumentSchema>(
            fresh.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc-1")));
        populateDoc(c.info, *doc, false);
        EXPECT_EQ(doc->tax(), c.tax);
        EXPECT_EQ(doc->vqTaxDetailsObject().keys(), c.details);
    }
}

TEST_F(PopulateDoc, ValuesOfTheWrongKindAreMissing)
{
    settings(true, true);
    const auto doc = document();
    // Each value has a type or form its field does not accept, and no conversion is tried: "12,50"
    // does not become a gross amount, nor "yes" a true flag.
    populateDoc({{QStringLiteral("text"), 42},
                 {QStringLiteral("ocr"), QStringLiteral("yes")},
                 {QStringLiteral("title"), 7},
                 {QStringLiteral("date"), 19800.5},
                 {QStringLiteral("gross"), QStringLiteral("12,50")},
                 {QStringLiteral("iban"), QVariantList {}},
                 {QStringLiteral("credit"), QStringLiteral("true")}},
                *doc, false);
    EXPECT_FALSE(doc->content());
    // A value that counts as missing has the effect of a missing key, which depends on the field:
    // the flag is cleared, while title and gross keep what document() gave them.
    EXPECT_FALSE(doc->ocr());
    EXPECT_EQ(doc->title(), u"scan.pdf");
    EXPECT_FALSE(doc->date());
    EXPECT_EQ(doc->gross(), dec("1.00"));
    EXPECT_FALSE(doc->iban());
    EXPECT_FALSE(doc->credit());
    EXPECT_EQ(doc->currencyCode(), u"EUR"); // no recognised currency: the library's
}
