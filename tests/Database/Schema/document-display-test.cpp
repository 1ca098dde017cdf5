/*
 * Tests the strings and image names a document offers for display: amounts with and without
 * currency, the date, the star and the credit mark. The fixture fixes the two things this output
 * depends on, the default locale and the workspace's currency, and each test then sets attributes
 * on one document and reads the results.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/Schema/document-schema.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"

#include <QLocale>
#include <gtest/gtest.h>

using platform::Decimal;

namespace {

using testsupport::dec;

// The non-breaking space that joins currency code and number, so the two are not split at a line
// end.
const QString nbsp(QChar(0x00A0));

class DocumentDisplay : public ::testing::Test
{
protected:
    DocumentDisplay()
    {
        // Grouping, decimal point and date order follow the default locale, which is set for the
        // whole process and has to be put back by the destructor.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const auto workspace = std::make_shared<AppWorkspace>();
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        vqSetWorkspace(*db.main(), workspace);
        document = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc")));
    }
    ~DocumentDisplay() override { QLocale::setDefault(previousLocale); }

    // Initialized before the constructor's body runs, so it holds the default from before the
    // change.
    QLocale previousLocale;
    dbtest::LibraryDatabase db;
    std::shared_ptr<DocumentSchema> document;
};

} // namespace

TEST_F(DocumentDisplay, AmountsWithTheirCurrency)
{
    document->setCurrencyCode(QStringLiteral("USD"));
    document->setGross(dec("1234.5"));
    document->setTax(dec("19"));
    document->setAmount(dec("1100"));
    EXPECT_EQ(document->grossString(), u"1,234.50");
    EXPECT_EQ(document->taxString(), u"19.00");
    EXPECT_EQ(document->grossWithCurrencyString(), "USD" + nbsp + "1,234.50");
    // The converted amount is in the library's currency.
    EXPECT_EQ(document->amountString(), u"1,100.00");
    EXPECT_EQ(document->amountWithCurrencyString(), "EUR" + nbsp + "1,100.00");

    document->setCurrencyCode(std::nullopt);
    EXPECT_EQ(document->currencyString(), u"???");
    EXPECT_EQ(document->grossWithCurrencyString(), "???" + nbsp + "1,234.50");

    // Without a value the bare number is nullopt, while the form with currency is an empty string.
    document->setGross(std::nullopt);
    document->setAmount(std::nullopt);
    EXPECT_EQ(document->grossString(), std::nullopt);
    EXPECT_EQ(document->grossWithCurrencyString(), u"");
    EXPECT_EQ(document->amountString(), std::nullopt);
    EXPECT_EQ(document->amountWithCurrencyString(), u"");
}

TEST_F(DocumentDisplay, APlainDocumentShowsNoMoney)
{
    document->setCurrencyCode(QStringLiteral("EUR"));
    document->setGross(dec("10"));
    document->setTax(dec("1"));
    // The default doctype marks a plain document. Its gross, tax and currency stay set, but each
    // string becomes nullopt, even the one with currency that is otherwise empty.
    document->setDoctype(DocumentSchema::defaultDoctypeUid.toString());
    EXPECT_EQ(document->currencyString(), std::nullopt);
    EXPECT_EQ(document->grossString(), std::nullopt);
    EXPECT_EQ(document->taxString(), std::nullopt);
    EXPECT_EQ(document->amountString(), std::nullopt);
    EXPECT_EQ(document->grossWithCurrencyString(), std::nullopt);
    EXPECT_EQ(document->amountWithCurrencyString(), std::nullopt);
}

TEST_F(DocumentDisplay, DateTextAndImages)
{
    EXPECT_EQ(document->dateString(), std::nullopt);
    document->setDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(document->dateString(), u"3/1/24");

    EXPECT_EQ(document->flagImage(), std::nullopt);
    document->setStar(true);
    // The star alone decides this image: it is nullopt until the star is set.
    EXPECT_EQ(document->flagImage(), u"ListStar");
    document->setCredit(true);
    EXPECT_EQ(document->creditImage(), u"ListCredit");
    document->setCredit(false);
    EXPECT_EQ(document->creditImage(), u"ListDebit");
    // The doctype outranks the credit flag: credit is still false here, yet the image is no longer
    // ListDebit.
    document->setDoctype(QStringLiteral("type-1"));
    EXPECT_EQ(document->creditImage(), u"ListDocument");
}
