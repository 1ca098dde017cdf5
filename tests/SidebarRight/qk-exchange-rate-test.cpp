/*
 * Exercises the conversion of a document's gross amount into the workspace currency, with a real
 * database, a local rate server and a captured log. The fixture sets the target currency to EUR
 * and switches the option on. A test then puts rates either into the service's cache or behind the
 * server, and calls the cached or the asynchronous path. The asynchronous path finishes later on
 * the main thread, so those tests wait for a log message or a changed field before they check the
 * record. Rates are quoted per one EUR, so a line "USD 1.25" gives the rate 1 / 1.25 = 0.8.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "SidebarRight/qk-exchange-rate.h"
#include "SidebarRight/rate-day.h"
#include "SidebarRight/rate-test-server.h"
#include "SidebarRight/rate-test-values.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <gtest/gtest.h>

using platform::Decimal;
using ratetest::daysAgo;
using ratetest::dec;

namespace {

// The last value is the currency the server's tables are quoted in, which is also the workspace
// currency here. The rate to EUR is therefore the reciprocal of the table's value.
ExchangeRateService::Endpoint endpointOf(const RateTestServer &server)
{
    return {server.baseUrl(), QStringLiteral("conversion-test-token0"), QStringLiteral("EUR")};
}

class ExchangeRateConversion : public ::testing::Test
{
protected:
    // The workspace must be attached before the option is saved and the converter used, because
    // the target currency is read from it.
    ExchangeRateConversion()
    {
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        vqSetWorkspace(*db.main(), workspace);
        setOption(true);

        ExchangeRateService::Options options;
        const ExchangeRateService::Endpoint endpoint = endpointOf(server);
        // The lambda holds its own copy of the endpoint, so it does not depend on the
        // constructor's local variable.
        options.endpoint = [endpoint] { return endpoint; };
        options.cacheFolder = testenv::makeTempFolder(QStringLiteral("xchange"));
        converter
            = std::make_shared<QKExchangeRate>(std::make_shared<ExchangeRateService>(options));
    }

    // Saves at once, so that no pending change of the settings is left to disturb a later check of
    // hasChanges().
    void setOption(bool on)
    {
        SettingsSchema::vqSingleton(*db.main())->setSExchangeRate(on);
        vqSaveAndHandleError(*db.main());
    }

    // A saved receipt in US dollars.
    std::shared_ptr<DocumentSchema> document(const std::optional<Decimal> &gross,
                                             const std::optional<QDateTime> &date)
    {
        // The fixed ID matters, as the expected log messages contain "doc-1". A test can therefore
        // call this once per database.
        auto record = std::dynamic_pointer_cast<DocumentSchema>(
            db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc-1")));
        // Uses the plain setter, not setVqCurrencyCode(), which would start a conversion by itself
        // in a stored document.
        record->setCurrencyCode(QStringLiteral("USD"));
        record->setGross(gross);
        record->setDate(date);
        vqSaveAndHandleError(*db.main());
        return record;
    }

    // Answers are filed by day text, so the time of day in `day` has no effect. With `held` set,
    // the request arrives but its answer waits for server.release(), which gives a test time to
    // change the document in between.
    void answer(const QDateTime &day, const QByteArray &body, int status = 200, bool held = false)
    {
        server.setAnswer(rateDayText(day), {status, body, held});
    }

    // Compares the start of the message alone, so that callers can leave out a variable ending
    // such as a day.
    bool logged(VqLogLevel level, const QString &start) const
    {
        for (const QString &message : log.messages(level)) {
            if (message.startsWith(start))
                return true;
        }
        return false;
    }

    // A timeout is recorded as a failure but does not end the test, and the missing text is
    // printed with it. Clear the log first when the same message may already be there, or the wait
    // ends at once.
    void waitForLog(VqLogLevel level, const QString &start) const
    {
        EXPECT_TRUE(dbtest::waitOnMainThread([&] { return logged(level, start); }))
            << start.toStdString();
    }

    // Holds just for records that have had no rate or amount set, since it expects all three
    // fields to be empty, not merely unchanged.
    static void expectUnconverted(const DocumentSchema &record)
    {
        EXPECT_EQ(record.exchangeRate(), std::nullopt);
        EXPECT_EQ(record.exchangeRateDate(), std::nullopt);
        EXPECT_EQ(record.amount(), std::nullopt);
    }

    // Members are destroyed in reverse order, so the converter goes before the server it asks and
    // the database it writes to. Keep that order when adding members.
    dbtest::LibraryDatabase db;
    std::shared_ptr<AppWorkspace> workspace = std::make_shared<AppWorkspace>();
    RateTestServer server;
    std::shared_ptr<QKExchangeRate> converter;
    LogCapture log;
};

} // namespace

// Halves are rounded away from zero to two places: 10.005 becomes 10.01 and -10.005 becomes
// -10.01, where rounding to even would give 10.00. GBP at 1.25 per EUR gives 0.8, so 100 becomes
// 80, and a missing gross counts as 0.
TEST_F(ExchangeRateConversion, CachedRatesConvertWithPlainRounding)
{
    const QDateTime day = daysAgo(1);
    converter->exchangeService()->storeRateText(QStringLiteral("USD\t1\nGBP\t1.25\n"),
                                                rateDayText(day));
    const struct
    {
        const char *currency;
        std::optional<Decimal> gross;
        const char *rate;
        const char *amount;
    } cases[] = {
        {"USD", dec("10.005"), "1", "10.01"},
        {"USD", dec("-10.005"), "1", "-10.01"},
        {"GBP", dec("100"), "0.8", "80"},
        {"GBP", std::nullopt, "0.8", "0"},
    };
    // The document is dated 15 hours into the day, yet the stored rate date is expected to be the
    // day's start.
    const auto record = document(std::nullopt, day.addSecs(15 * 3600));
    // One record serves all cases, so each conversion also has to overwrite the result of the one
    // before. The last case shows this, with an amount going from 80 to 0.
    for (const auto &c : cases) {
        record->setCurrencyCode(QString::fromLatin1(c.currency));
        record->setGross(c.gross);
        EXPECT_TRUE(converter->updateExchangeRateFromCache(*record));
        EXPECT_EQ(record->exchangeRate(), dec(c.rate)) << c.amount;
        EXPECT_EQ(record->amount(), dec(c.amount)) << c.amount;
        EXPECT_EQ(record->exchangeRateDate(), day);
    }
    EXPECT_TRUE(logged(VqLogLevel_info,
                       QStringLiteral("#exchange Updated exchange rate for document ID: doc-1 "
                                      "from GBP to EUR with rate: 0.8")));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The answer false tells the caller that a rate is still needed. The cached path itself neither
// asks the server nor logs anything.
TEST_F(ExchangeRateConversion, WithoutACachedRateTheCachedPathAnswersFalse)
{
    const auto record = document(dec("100"), daysAgo(1));
    EXPECT_FALSE(converter->updateExchangeRateFromCache(*record));
    expectUnconverted(*record);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

// Covers two reasons for doing nothing: the document is already in the workspace currency, or the
// option is off. The cached path answers true for both, as no rate has to be fetched.
TEST_F(ExchangeRateConversion, NothingToConvertLeavesTheDocumentAlone)
{
    const auto record = document(dec("100"), daysAgo(1));
    // These values are deliberately not what a conversion would give: EUR to EUR would write the
    // rate 1 and the amount 100, so an unwanted write shows.
    record->setExchangeRate(dec("0.5"));
    record->setAmount(dec("50"));
    record->setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_TRUE(converter->updateExchangeRateFromCache(*record));
    converter->asyncUpdateExchangeRateForDocument(*record);
    EXPECT_TRUE(logged(VqLogLevel_info,
                       QStringLiteral("#exchange No exchange rate update needed for document "
                                      "with ID: doc-1")));
    EXPECT_EQ(record->exchangeRate(), dec("0.5"));
    EXPECT_EQ(record->amount(), dec("50"));

    log.clear();
    setOption(false);
    // With USD the currencies differ again, so the switched-off option alone holds the conversion
    // back.
    record->setCurrencyCode(QStringLiteral("USD"));
    EXPECT_TRUE(converter->updateExchangeRateFromCache(*record));
    converter->asyncUpdateExchangeRateForDocument(*record);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(record->amount(), dec("50"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The rate is 1 / 1.25 = 0.8 and the amount 100 × 0.8 = 80. No pending changes may remain at the
// end, because the converter has to save what it writes.
TEST_F(ExchangeRateConversion, TheAsynchronousPathFetchesWritesAndSaves)
{
    answer(QDateTime::currentDateTime(), "USD\t1.25\n");
    const auto record = document(dec("100"), std::nullopt);
    converter->asyncUpdateExchangeRateForDocument(*record);
    waitForLog(VqLogLevel_info,
               QStringLiteral("#exchange Asynchronously updated exchange rate for document ID: "
                              "doc-1 from USD to EUR with rate: 0.8"));
    EXPECT_EQ(record->exchangeRate(), dec("0.8"));
    EXPECT_EQ(record->amount(), dec("80"));
    // Without a date the day is today's.
    EXPECT_EQ(record->exchangeRateDate(), QDate::currentDate().startOfDay());
    EXPECT_FALSE(db.main()->hasChanges());
}

// The converter has to compare the document with what it asked for once the rate is there. Writing
// without that check would put a USD rate on a CHF document, or one day's rate on another day.
TEST_F(ExchangeRateConversion, ARateForAFormerCurrencyOrDateIsDropped)
{
    const QDateTime day = daysAgo(2);
    // The table has a CHF rate too, so the drop cannot be explained by a missing currency.
    answer(day, "USD\t1.25\nCHF\t2\n", 200, true);
    const auto record = document(dec("100"), day);
    converter->asyncUpdateExchangeRateForDocument(*record);
    // The currency may change only after the request has gone out. Earlier, the conversion might
    // start with CHF and there would be nothing to drop.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !server.requests().isEmpty(); }));
    record->setCurrencyCode(QStringLiteral("CHF"));
    server.release();
    waitForLog(VqLogLevel_info,
               QStringLiteral("#exchange Dropped the exchange rate for document ID: doc-1"));
    expectUnconverted(*record);

    // The second round waits for the same message, which the first round's entry would otherwise
    // satisfy at once.
    log.clear();
    record->setCurrencyCode(QStringLiteral("USD"));
    converter->asyncUpdateExchangeRateForDocument(*record);
    // Changed straight after the call, before the main loop runs again, so the result meets a
    // document with another date.
    record->setDate(daysAgo(3));
    waitForLog(VqLogLevel_info,
               QStringLiteral("#exchange Dropped the exchange rate for document ID: doc-1"));
    expectUnconverted(*record);
}

// The three cases fail at different steps: the server's answer, the lookup of USD in a readable
// table, and the parsing of a text without any tab-separated rate.
TEST_F(ExchangeRateConversion, FailuresAreLoggedAndChangeNothing)
{
    const struct
    {
        int status;
        QByteArray body;
        const char *reason;
    } cases[] = {
        {404, "", "Network error: Bad server response (HTTP status 404)"},
        {200, "GBP\t2\n", "No exchange rate for USD in the rates of "},
        {200, "{\"USD\": 1.25}", "Failed to parse exchange rate data"},
    };
    const auto record = document(dec("100"), std::nullopt);
    int offset = 1;
    for (const auto &c : cases) {
        // Each case has a day of its own (1, 2 and 3 days ago), so rates kept for one case cannot
        // answer the next.
        const QDateTime day = daysAgo(offset++);
        record->setDate(day);
        answer(day, c.body, c.status);
        log.clear();
        converter->asyncUpdateExchangeRateForDocument(*record);
        waitForLog(
            VqLogLevel_warning,
            QStringLiteral("#exchange Error updating exchange rate for document ID: doc-1 - ")
                + QString::fromUtf8(c.reason));
        expectUnconverted(*record);
    }
}

// The deletion is saved while the answer is held back, so the rate arrives for a record that can
// no longer be found by its ID. The test still holds the object and can check that its fields
// stayed empty.
TEST_F(ExchangeRateConversion, ADeletedDocumentIsNotWritten)
{
    const QDateTime day = daysAgo(1);
    answer(day, "USD\t1.25\n", 200, true);
    const auto record = document(dec("100"), day);
    converter->asyncUpdateExchangeRateForDocument(*record);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !server.requests().isEmpty(); }));
    record->setDeleted_(true);
    vqSaveAndHandleError(*db.main());
    server.release();
    waitForLog(VqLogLevel_warning, QStringLiteral("#exchange Document not found for ID: doc-1"));
    expectUnconverted(*record);
}

// The document's currency setter starts the conversion through the shared converter, whose
// endpoint comes from the user defaults.
TEST_F(ExchangeRateConversion, ChangingTheCurrencyOfAStoredDocumentConvertsIt)
{
    // Set before any currency setter runs, since the shared converter does not use the fixture's
    // options.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.set(DefaultsKey::exchangeRateServiceUrl, server.baseUrl().toString());
    defaults.set(DefaultsKey::exchangeRateAccessToken, QStringLiteral("conversion-test-token0"));
    defaults.set(DefaultsKey::exchangeRateBaseCurrency, QStringLiteral("EUR"));
    const QDateTime day = daysAgo(1);
    answer(day, "USD\t1.25\n");

    const auto fresh = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(DocumentSchema::entityName.toString(), QStringLiteral("doc-new")));
    fresh->setGross(dec("10"));
    // The setter has to run before the first save, while the record is still new. The save inside
    // document() below would store this record as well.
    fresh->setVqCurrencyCode(QStringLiteral("usd"));

    const auto record = document(dec("100"), day);
    // Starts from the workspace currency, saved, so that the next setter is a real change on a
    // stored document. "$" has to be read as USD, the one currency in the day's table: 100 × 0.8 =
    // 80.
    record->setCurrencyCode(QStringLiteral("EUR"));
    vqSaveAndHandleError(*db.main());
    record->setVqCurrencyCode(QStringLiteral("$"));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return record->amount().has_value(); }));
    EXPECT_EQ(record->amount(), dec("80"));
    EXPECT_EQ(record->exchangeRateDate(), day);
    // A document not yet stored is converted by its import, not by the setter.
    EXPECT_EQ(fresh->amount(), std::nullopt);
}
