/*
 * Checks the values ColumnsConfigExportHelper::valuesFor makes from a document for the export
 * columns. Each test inserts records into its own library database, sets currency, amounts and
 * taxes on them, and compares single keys of the resulting map. One test covers signs and rate
 * columns, the other exchange rates, payment dates and the text that names the kind of document.
 */
#include "Database/Schema/document-schema.h"
#include "Export/columns-config-export-helper.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"

#include <QDateTime>
#include <gtest/gtest.h>

using testsupport::dec;

namespace {

// The uid doubles as the title, so a record can be recognised in a failure message.
std::shared_ptr<DocumentSchema> document(dbtest::LibraryDatabase &database, const QString &uid,
                                         const QVariantMap &values)
{
    auto record = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert(QStringLiteral("DocumentSchema"), uid, values));
    record->setValue(u"title", uid);
    return record;
}

// Decimal is a custom type in a QVariant and is written by its own toString; other values use the
// QVariant's conversion.
QString textOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<platform::Decimal>())
        return value.value<platform::Decimal>().toString();
    return value.toString();
}

} // namespace

TEST(ColumnValues, SignsFollowTheDirectionOnlyWhenAsked)
{
    dbtest::LibraryDatabase database;
    const auto credit = document(database, "credit", {{"credit", true}});
    const auto debit = document(database, "debit", {{"credit", false}});
    for (const auto &receipt : {credit, debit}) {
        receipt->setValue(u"currencyCode", receipt->defaultCurrencyCode());
        receipt->setValue(u"gross", QVariant::fromValue(dec("119")));
        receipt->setTaxForRate(dec("19"), 19);
        // Brings the stored tax sum in line with the tax just set for the 19 percent rate. The
        // "tax" column is expected to show that sum.
        receipt->vqTaxUpdateSum();
    }
    // The second rate has no tax on either receipt and is there to show that its key is left out.
    const QList<platform::Decimal> rates {dec("19"), dec("7")};
    struct Case
    {
        const char *name;
        std::shared_ptr<DocumentSchema> document;
        bool sign;
        QString gross, tax, amount, rate19;
    };
    // Only the combination of a debit and the sign flag negates, and it does so for gross, tax,
    // amount and the rate column alike: 119 becomes -119 and 19 becomes -19.
    const Case cases[] = {
        {"a credit as stored", credit, true, "119", "19", "119", "19"},
        {"a debit negated", debit, true, "-119", "-19", "-119", "-19"},
        {"a debit without signs", debit, false, "119", "19", "119", "19"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap values = ColumnsConfigExportHelper::valuesFor(*c.document, c.sign, rates);
        EXPECT_EQ(textOf(values.value("gross")), c.gross);
        EXPECT_EQ(textOf(values.value("tax")), c.tax);
        EXPECT_EQ(textOf(values.value("amount")), c.amount);
        EXPECT_EQ(textOf(values.value("tax19")), c.rate19);
        // A rate the receipt has no tax for is left out.
        EXPECT_FALSE(values.contains("tax7"));
        EXPECT_EQ(values.value("type"), "row");
    }
    // Only the keys asked for are made.
    const QStringList keys {"gross", "tax7"};
    // tax7 is asked for but the receipt has no such tax, so gross is the only key left.
    EXPECT_EQ(ColumnsConfigExportHelper::valuesFor(*debit, true, rates, &keys).keys(),
              QStringList {"gross"});
}

TEST(ColumnValues, ExchangeRatesOnlyForForeignReceiptsAndRatesEmptyForPlainDocuments)
{
    dbtest::LibraryDatabase database;
    // In UTC, so that the text expected below does not depend on the time zone of the machine.
    const QDateTime rateDate(QDate(2024, 3, 1), QTime(10, 30), Qt::UTC);
    // The same values go into three records. What differs afterwards is only currency or document
    // type, so these alone decide whether a rate is shown.
    const QVariantMap rated {{"exchangeRate", QVariant::fromValue(dec("1.0825"))},
                             {"exchangeRateDate", rateDate},
                             {"gross", QVariant::fromValue(dec("10"))}};
    const auto foreign = document(database, "foreign", rated);
    // Chooses a currency other than the default one, even where that default is CHF.
    foreign->setValue(u"currencyCode", foreign->defaultCurrencyCode() == "CHF" ? "NOK" : "CHF");
    const auto home = document(database, "home", rated);
    home->setValue(u"currencyCode", home->defaultCurrencyCode());
    const auto plain = document(database, "plain", rated);
    // The default document type makes this record a plain document instead of a receipt.
    plain->setValue(u"doctype", DocumentSchema::defaultDoctypeUid.toString());
    const auto paid = document(database, "paid", {{"paymentDate", rateDate}});

    const QList<platform::Decimal> rates {dec("19")};
    const auto valuesOf = [&](const std::shared_ptr<DocumentSchema> &d) {
        return ColumnsConfigExportHelper::valuesFor(*d, false, rates);
    };
    EXPECT_EQ(valuesOf(foreign).value("exchangeRate").toString(), "1.0825");
    EXPECT_EQ(valuesOf(foreign).value("exchangeRateDate").toString(), "2024-03-01 10:30:00 +0000");
    // A receipt in the home currency and a plain document both have a stored rate and date, yet
    // their columns stay empty.
    for (const auto &d : {home, plain}) {
        SCOPED_TRACE(d->uid()->toStdString());
        EXPECT_EQ(valuesOf(d).value("exchangeRate"), QString());
        EXPECT_EQ(valuesOf(d).value("exchangeRateDate"), QString());
    }
    // For a plain document the rate column is present but empty, unlike the receipts above, where
    // a rate without tax has no key.
    EXPECT_EQ(valuesOf(plain).value("tax19"), QString());
    EXPECT_EQ(valuesOf(plain).value("credit"), "Document");
    // No credit flag was set on this receipt, and it is named an expense.
    EXPECT_EQ(valuesOf(home).value("credit"), "Expense");
    // The paid column carries the payment date itself, and is empty when there is none.
    EXPECT_EQ(valuesOf(paid).value("paid").toDateTime(), rateDate);
    EXPECT_EQ(valuesOf(home).value("paid"), QString());
}
