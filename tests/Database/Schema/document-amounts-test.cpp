/*
 * Checks the money side of a document: currency, net and tax, sign, dates, exchange rate and the
 * kind given to new documents. The plain setters and getters work on the stored values, while the
 * vq ones add rules such as normalising a code or hiding money on a plain document. The tests
 * often write through one kind and read through the other to show the difference. Settings come
 * from the library the document lives in and the default currency from its workspace, so the
 * fixture attaches a workspace with EUR to the context first.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "Database/Schema/settings-schema.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

using platform::Decimal;

namespace {

using testsupport::dec;

class DocumentAmounts : public ::testing::Test
{
protected:
    DocumentAmounts()
    {
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        vqSetWorkspace(*db.main(), workspace);
    }

    std::shared_ptr<DocumentSchema> newDocument()
    {
        // The counter gives each record of a test its own uid, doc-1, doc-2 and so on.
        return std::dynamic_pointer_cast<DocumentSchema>(db.insert(
            DocumentSchema::entityName.toString(), QStringLiteral("doc-%1").arg(++serial)));
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
    int serial = 0;
};

} // namespace

TEST_F(DocumentAmounts, CurrencyTextsAreNormalised)
{
    const auto document = newDocument();
    LogCapture log;
    // The warning repeats the input untrimmed, which is why the expected text has two blanks on
    // either side of Euro.
    document->setVqCurrencyCode(QStringLiteral(" Euro "));
    EXPECT_EQ(document->currencyCode(), u"EUR");
    EXPECT_EQ(log.messages(VqLogLevel_userWarn),
              QStringList {"Using fallback for currency code. Input:  Euro  -> EUR"});

    document->setVqCurrencyCode(QStringLiteral("usd"));
    EXPECT_EQ(document->currencyCode(), u"USD");
    document->setVqCurrencyCode(QStringLiteral("€"));
    EXPECT_EQ(document->currencyCode(), u"EUR");
    document->setVqCurrencyCode(QString());
    EXPECT_EQ(document->currencyCode(), u"EUR");
    // The first input logged one warning, so just one of the three later ones adds another.
    EXPECT_EQ(log.messages(VqLogLevel_userWarn).size(), 2);
    EXPECT_TRUE(document->vqIsDefaultCurrency());
}

TEST_F(DocumentAmounts, NetAndNormalisedAmounts)
{
    const auto document = newDocument();
    document->setCurrencyCode(QStringLiteral("EUR"));
    document->setGross(dec("100"));
    document->setTax(dec("19"));
    EXPECT_EQ(document->vqNet(), dec("81"));
    EXPECT_EQ(document->vqNetNormalized(), dec("81"));
    EXPECT_EQ(document->taxNormalized(), dec("19"));
    EXPECT_EQ(document->amountNormalized(), dec("100"));

    // A missing tax counts as zero, so the net equals the gross of 100. A gross of zero, in
    // contrast, gives no net at all.
    document->setTax(std::nullopt);
    EXPECT_EQ(document->vqNet(), dec("100"));
    document->setGross(dec("0"));
    EXPECT_EQ(document->vqNet(), std::nullopt);

    // Amounts are zero as single-precision numbers: a gross below the smallest float counts as
    // none, a tax below it as no tax, one just above it as an amount.
    const struct
    {
        // The smallest float above zero is about 1.4e-45. So 1e-46 becomes zero and there is no
        // net, whereas 1e-44 survives. A tax of 1e-50 is dropped and the net stays exactly 1e-40,
        // but 1e-41 is still subtracted from -5. A negative tax raises the net: 12.5 minus -0.5 is
        // 13.
        const char *gross;
        const char *tax;
        std::optional<Decimal> net;
    } nets[] = {
        {"1e-46", "1", std::nullopt},     {"1e-44", "0", dec("1e-44")},
        {"1e-40", "1e-50", dec("1e-40")}, {"-5", "1e-41", dec("-5") - dec("1e-41")},
        {"-1e-60", "2", std::nullopt},    {"0.000", "1", std::nullopt},
        {"12.5", "-0.5", dec("13")},
    };
    for (const auto &c : nets) {
        // Names the row's gross in a failure message, as all rows share the same EXPECT line.
        SCOPED_TRACE(c.gross);
        document->setGross(dec(c.gross));
        document->setTax(dec(c.tax));
        EXPECT_EQ(document->vqNet(), c.net);
    }

    const auto foreign = newDocument();
    foreign->setCurrencyCode(QStringLiteral("USD"));
    foreign->setGross(dec("100"));
    foreign->setTax(dec("19"));
    foreign->setExchangeRate(dec("1.1"));
    // The amount is in the default currency, 100 * 1.1 = 110, and is set by hand next to the rate.
    foreign->setAmount(dec("110"));
    EXPECT_EQ(foreign->amountNormalized(), dec("110"));
    // The net is converted after the tax is taken off: (100 - 19) * 1.1 = 89.10. The tax becomes
    // 19 * 1.1 = 20.90, and together they give the 110 again.
    EXPECT_EQ(foreign->vqNetNormalized(), dec("89.10"));
    EXPECT_EQ(foreign->taxNormalized(), dec("20.90"));
    // Without a rate a foreign net cannot be converted, so the answer is empty and not the
    // unconverted 81.
    foreign->setExchangeRate(std::nullopt);
    EXPECT_EQ(foreign->vqNetNormalized(), std::nullopt);

    // A plain document hides its money.
    foreign->setDoctype(DocumentSchema::defaultDoctypeUid.toString());
    EXPECT_EQ(foreign->amountNormalized(), std::nullopt);
}

TEST_F(DocumentAmounts, KindsAndSigns)
{
    const auto document = newDocument();
    document->setGross(dec("12.5"));
    // The credit flag alone makes the kind a credit, with no doctype stored. Credits keep the sign
    // of the amount, debits turn it round.
    document->setCredit(true);
    EXPECT_EQ(document->vqDocType(), DocumentSchema::creditDoctype);
    EXPECT_EQ(document->vqSigned(document->gross()), dec("12.5"));
    document->setDoctype(QStringLiteral("type-1"));
    // Debit is a kind but not a stored doctype: choosing it clears both type-1 and the credit
    // flag.
    document->setVqDocType(DocumentSchema::debitDoctype.toString());
    EXPECT_EQ(document->doctype(), std::nullopt);
    EXPECT_FALSE(document->credit());
    EXPECT_EQ(document->vqSigned(document->gross()), dec("-12.5"));
}

TEST_F(DocumentAmounts, ReferenceNumbers)
{
    const auto document = newDocument();
    const struct
    {
        const char *name;
        // The last run of digits counts, with leading zeros dropped: A12B34c gives 34 and
        // 2024-0042b gives 42. Zero stands for no number, and also for one too large for 64 bits,
        // as in the last row.
        qint64 number;
    } cases[] = {{"INV-000123", 123},
                 {"Invoice", 0},
                 {"0000", 0},
                 {"A12B34c", 34},
                 {"2024-0042b", 42},
                 {" 77 ", 77},
                 {"12345678901234567890", 0}};
    for (const auto &c : cases) {
        document->setName(QString::fromLatin1(c.name));
        EXPECT_EQ(document->referenceNumber(), c.number) << c.name;
    }
    document->setName(std::nullopt);
    EXPECT_EQ(document->referenceNumber(), 0);
}

TEST_F(DocumentAmounts, TaxDetailsAreKeyedByThePercentText)
{
    const auto document = newDocument();
    document->vqSetTaxDetailWithPercent(19, dec("3.8"));
    document->vqSetTaxDetailWithPercent(7, dec("0.7"));
    EXPECT_EQ(document->taxDetailsJson(), u"{\"19\":3.8,\"7\":0.7}");
    // An empty amount removes the key instead of storing a zero.
    document->vqSetTaxDetailWithPercent(19, std::nullopt);
    EXPECT_EQ(document->taxDetailsJson(), u"{\"7\":0.7}");
    // Changing a detail does not by itself promise a new total, so the sum is asked for; only the
    // 0.7 is left.
    document->vqTaxUpdateSum();
    EXPECT_EQ(document->tax(), dec("0.7"));

    // The lookup by rate uses the same text as the stored key.
    document->setTaxForRate(dec("1.5"), 7.123456);
    // The rate is rounded to four decimals for the key, 7.123456 to 7.1235. The former entry for 7
    // is gone, because this setter replaces all details with the one rate and sets the tax to
    // match.
    EXPECT_EQ(document->taxDetailsJson(), u"{\"7.1235\":1.5}");
    EXPECT_EQ(document->taxForRate(7.123456), dec("1.5"));
    EXPECT_EQ(document->taxForRate(7.123456, true), dec("-1.5"));
    EXPECT_EQ(document->taxForRate(19), std::nullopt);
    EXPECT_EQ(document->tax(), dec("1.5"));

    LogCapture log;
    document->setTaxDetailsJson(QStringLiteral("garbage"));
    // Unreadable JSON gives an empty object and one warning instead of a failure. The size is
    // asserted before first() is called, which needs a list that isn't empty.
    EXPECT_TRUE(document->vqTaxDetailsObject().isEmpty());
    ASSERT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning).first().startsWith("Error decoding tax details: "));
    document->vqTaxUpdateSum();
    // With no readable details the sum is zero, not empty, and it replaces the former 1.5.
    EXPECT_EQ(document->tax(), dec("0"));
}

TEST_F(DocumentAmounts, SignificantDateFollowsTheRecordsOwnLibrary)
{
    const QDateTime date(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime paid(QDate(2024, 4, 2), QTime(12, 0), Qt::UTC);
    const auto document = newDocument();
    document->setDate(date);
    document->setPaymentDate(paid);
    // Both dates are set, but until the setting is switched on the document date wins.
    EXPECT_EQ(document->significantDate(), date);

    // Another library that makes the payment date significant does not change this one.
    dbtest::LibraryDatabase other;
    SettingsSchema::vqSingleton(*other.main())->setSPaymentDateSignificant(true);
    EXPECT_EQ(document->significantDate(), date);

    SettingsSchema::vqSingleton(*db.main())->setSPaymentDateSignificant(true);
    EXPECT_EQ(document->significantDate(), paid);
    // Even with the setting on, a document without a payment date falls back to its own date.
    document->setPaymentDate(std::nullopt);
    EXPECT_EQ(document->significantDate(), date);
}

TEST_F(DocumentAmounts, APlainDocumentHidesItsMoneyAndKeepsIt)
{
    const auto document = newDocument();
    document->setCurrencyCode(QStringLiteral("USD"));
    document->setGross(dec("100"));
    document->setTax(dec("19"));
    document->setCredit(true);
    const QDateTime paid(QDate(2024, 4, 2), QTime(12, 0));
    document->setPaymentDate(paid);
    EXPECT_EQ(document->vqReadIsCredit(), true);
    EXPECT_EQ(document->vqReadCurrencyCode(), u"USD");
    EXPECT_EQ(document->vqGross(), dec("100"));
    EXPECT_EQ(document->vqReadNet(), dec("81"));
    EXPECT_EQ(document->vqReadTax(), dec("19"));
    EXPECT_EQ(document->vqPaymentDate(), paid);

    // Turning the receipt into a plain document only sets its doctype. The reading accessors below
    // then answer empty, although the stored values are still there.
    document->setVqIsDocument(true);
    EXPECT_EQ(document->doctype(), DocumentSchema::defaultDoctypeUid);
    EXPECT_EQ(document->vqReadIsCredit(), std::nullopt);
    EXPECT_EQ(document->vqReadCurrencyCode(), std::nullopt);
    EXPECT_EQ(document->vqGross(), std::nullopt);
    EXPECT_EQ(document->vqReadNet(), std::nullopt);
    EXPECT_EQ(document->vqReadTax(), std::nullopt);
    EXPECT_EQ(document->vqPaymentDate(), std::nullopt);
    // On a plain document these guarded setters change nothing, so neither the 5 nor the empty
    // date reaches the stored fields.
    document->setVqGross(dec("5"));
    document->setVqPaymentDate(std::nullopt);
    EXPECT_EQ(document->gross(), dec("100"));
    EXPECT_EQ(document->paymentDate(), paid);

    // Back to a receipt: the credit flag stays unless it is set.
    document->setVqIsDocument(false);
    EXPECT_EQ(document->doctype(), std::nullopt);
    EXPECT_TRUE(document->credit());
    document->setDoctype(QStringLiteral("type-1"));
    // Setting the credit flag, even to false, also drops the doctype. As a debit the document now
    // counts negative: gross -100 and net -(100 - 19) = -81.
    document->setVqIsCredit(false);
    EXPECT_EQ(document->doctype(), std::nullopt);
    EXPECT_FALSE(document->credit());
    EXPECT_EQ(document->signedGross(), dec("-100"));
    EXPECT_EQ(document->signedNet(), dec("-81"));
}

TEST_F(DocumentAmounts, GrossMagicTakesAnAmountOrAnAmountWithCurrency)
{
    const auto document = newDocument();
    document->setCurrencyCode(QStringLiteral("EUR"));
    // A bare amount changes the gross and leaves the currency alone.
    document->setGrossMagic(QVariant::fromValue(dec("12.5")));
    EXPECT_EQ(document->gross(), dec("12.5"));
    EXPECT_EQ(document->grossMagic().value<Decimal>(), dec("12.5"));
    EXPECT_EQ(document->currencyCode(), u"EUR");

    // The code is stored as given; a map without a text code clears it.
    document->setGrossMagic(QVariantMap {{"value", QVariant::fromValue(dec("3"))},
                                         {"currencyCode", QStringLiteral("usd")}});
    EXPECT_EQ(document->gross(), dec("3"));
    EXPECT_EQ(document->currencyCode(), u"usd");
    // The value is the text 3 and not a Decimal, so the gross is cleared rather than parsed. The
    // missing code clears the currency as well.
    document->setGrossMagic(QVariantMap {{"value", QStringLiteral("3")}});
    EXPECT_EQ(document->gross(), std::nullopt);
    EXPECT_EQ(document->currencyCode(), std::nullopt);

    document->setGross(dec("1"));
    // Text on its own is not read as an amount either; it clears the former gross of 1.
    document->setGrossMagic(QStringLiteral("12"));
    EXPECT_EQ(document->gross(), std::nullopt);
    EXPECT_FALSE(document->grossMagic().isValid());
}

TEST_F(DocumentAmounts, DatesYearAndBankPaymentData)
{
    const auto document = newDocument();
    // The time of day is cut off, so 23:30 becomes midnight at the start of the same day.
    document->setDayDate(QDateTime(QDate(2024, 3, 1), QTime(23, 30)));
    EXPECT_EQ(document->date(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    document->setDayDate(std::nullopt);
    EXPECT_EQ(document->date(), std::nullopt);

    document->setDateCreated(QDateTime(QDate(2019, 12, 31), QTime(23, 0)));
    EXPECT_EQ(document->year(), 2019);
    // The year comes from the creation date, and without one the current year is answered.
    document->setDateCreated(std::nullopt);
    EXPECT_EQ(document->year(), QDate::currentDate().year());

    // Payment data needs a debit with a gross other than zero. The steps break one condition at a
    // time, and the gross is put back to 10 before the credit flag is set.
    document->setCredit(false);
    document->setGross(dec("10"));
    EXPECT_TRUE(document->hasBankPaymentData());
    document->setGross(dec("0"));
    EXPECT_FALSE(document->hasBankPaymentData());
    document->setGross(dec("10"));
    document->setCredit(true);
    EXPECT_FALSE(document->hasBankPaymentData());
}

TEST_F(DocumentAmounts, OnlyAStoredChangedDocumentInAForeignCurrencyAsksForTheRate)
{
    // As in every library, the settings record is there, so asking for the rate option does
    // not create it (and save the context) halfway through the test.
    SettingsSchema::vqSingleton(*db.main());
    const auto document = newDocument();
    document->setCurrencyCode(QStringLiteral("USD"));
    EXPECT_FALSE(document->vqNeedsExchangeRateRefresh()); // newly inserted
    // Saving ends the newly inserted state, which would otherwise keep the answer at false through
    // the whole test.
    ASSERT_TRUE(vqSaveAndHandleError(*db.main()));
    EXPECT_FALSE(document->vqNeedsExchangeRateRefresh()); // unchanged

    document->setVqGross(dec("10"));
    EXPECT_TRUE(document->vqNeedsExchangeRateRefresh());
    document->setBusy(true);
    EXPECT_FALSE(document->vqNeedsExchangeRateRefresh());
    // Cleared again so that the last answer depends on the currency alone: EUR is the workspace
    // default and needs no rate.
    document->setBusy(false);
    document->setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_FALSE(document->vqNeedsExchangeRateRefresh());
}

TEST_F(DocumentAmounts, NewDocumentsTakeTheKindOfTheLibrarysSetting)
{
    const struct
    {
        // Credit and debit turn into the flag with an empty doctype, and only the plain document's
        // uid is stored as a doctype. An unknown type or no setting ends as a debit.
        std::optional<QString> setting;
        std::optional<QString> doctype;
        bool credit;
    } cases[] = {
        {DocumentSchema::creditDoctype.toString(), std::nullopt, true},
        {DocumentSchema::defaultDoctypeUid.toString(), DocumentSchema::defaultDoctypeUid.toString(),
         false},
        {DocumentSchema::debitDoctype.toString(), std::nullopt, false},
        {QStringLiteral("another-type"), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        // The same settings record is overwritten for each row, and a new document reads it when
        // it is made.
        SettingsSchema::vqSingleton(*db.main())->setSDefaultDoctype(c.setting);
        const auto document = DocumentSchema::vqNewDocument(*db.main());
        const QString label = c.setting.value_or(QStringLiteral("none"));
        EXPECT_EQ(document->doctype(), c.doctype) << label.toStdString();
        EXPECT_EQ(document->credit(), c.credit) << label.toStdString();
        EXPECT_EQ(document->currencyCode(), u"EUR");
        EXPECT_EQ(document->archived(), false);
        EXPECT_FALSE(document->busy() || document->star() || document->confirmed()
                     || document->ocr());
        EXPECT_TRUE(document->isInserted());
        EXPECT_EQ(document->uid()->size(), 26);
    }
}

TEST_F(DocumentAmounts, TheTaxDetailsListByRate)
{
    const auto document = newDocument();
    // Neither x nor a 5 with a leading blank is a valid rate, so both are listed with 0 percent
    // and come first in the order by rate.
    document->setTaxDetailsJson(QStringLiteral("{\"19\":3.804,\"7\":0.7,\"x\":1,\" 5\":2}"));
    const std::vector<TaxDetail> list = document->vqTaxDetailsList();
    // Stops the test here on a wrong size, since the lines below index the list up to 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].percent, 0);
    EXPECT_EQ(list[1].percent, 0);
    EXPECT_EQ(list[2].percent, 7);
    EXPECT_EQ(list[2].amount, dec("0.7"));
    EXPECT_EQ(list[3].percent, 19);
    // Amounts are rounded to two decimals, 3.804 to 3.80.
    EXPECT_EQ(list[3].amount, dec("3.80"));
    document->vqTaxUpdateSum();
    // The entries without a valid rate still count: 3.80 + 0.7 + 1 + 2 = 7.5.
    EXPECT_EQ(document->tax(), dec("7.5"));
}
