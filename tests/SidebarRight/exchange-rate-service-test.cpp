/*
 * Runs the exchange rate service against a test server and checks what it fetches, keeps, writes
 * to disk and reports as errors. A test stores an answer for a day, builds a service with
 * makeService() and asks for a rate. The tables give one currency per line with the number of
 * units that one euro buys. exchangeRate() may use the network and throws ExchangeRateError on
 * failure, while the cached lookups send nothing and return an empty optional when they have no
 * value. The server's list of requests shows whether a rate came from the cache, and day files are
 * looked at after the service is destroyed.
 */
#include "SidebarRight/exchange-rate-error.h"
#include "SidebarRight/exchange-rate-service.h"
#include "SidebarRight/rate-day.h"
#include "SidebarRight/rate-test-server.h"
#include "SidebarRight/rate-test-values.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <functional>
#include <future>
#include <gtest/gtest.h>

using platform::Decimal;
using ratetest::daysAgo;
using ratetest::dec;

namespace {

// The log test searches for the word SECRET in it, so a line that holds just part of the token is
// caught too.
const QString token = QStringLiteral("tok22charactersSECRET1");

// The error that `call` throws, or nothing.
std::optional<ExchangeRateError> failureOf(const std::function<void()> &call)
{
    // Exceptions of another type pass through to the caller, so they fail the test and are not
    // taken for an expected error.
    try {
        call();
    } catch (const ExchangeRateError &error) {
        return error;
    }
    return std::nullopt;
}

class ExchangeRateServiceTest : public ::testing::Test
{
protected:
    std::unique_ptr<ExchangeRateService> makeService(std::chrono::milliseconds timeout
                                                     = std::chrono::seconds(30))
    {
        ExchangeRateService::Options options;
        // Copied now, so the endpoint is fixed when the service is made: a test that wants another
        // baseUrl has to set it before calling makeService().
        const QUrl url = baseUrl;
        options.endpoint = [url] {
            return ExchangeRateService::Endpoint {url, token, QStringLiteral("EUR")};
        };
        // Services made in one test share this folder, so a second one can find the files of the
        // first.
        options.cacheFolder = folder;
        options.limits.requestTimeout = timeout;
        // At twice the request timeout this limit does not strike first: 400 ms against 200 ms in
        // the timeout test.
        options.limits.resourceTimeout = 2 * timeout;
        return std::make_unique<ExchangeRateService>(options);
    }

    // With held set, the server takes the request but keeps its answer back until release() is
    // called.
    void answer(const QDateTime &day, const QByteArray &body, int status = 200, bool held = false)
    {
        server.setAnswer(rateDayText(day), {status, body, held});
    }

    bool hasFile(const QDateTime &day) const
    {
        return QFile::exists(folder + QLatin1Char('/') + rateDayText(day));
    }

    // Must stay above baseUrl, whose initialiser calls it: members are initialised in the order of
    // their declaration.
    RateTestServer server;
    QUrl baseUrl = server.baseUrl();
    // The inner folder is not created here; the service has to create it before it can write a day
    // file.
    QString folder
        = testenv::makeTempFolder(QStringLiteral("xchange")) + QStringLiteral("/xchange");
    LogCapture log;
};

} // namespace

TEST_F(ExchangeRateServiceTest, FetchesADayOnceAndComputesCrossRates)
{
    const QDateTime day = daysAgo(1);
    // One euro is 1.25 USD or 5 CHF. So USD to EUR is 1 / 1.25 = 0.8, USD to CHF is 5 / 1.25 = 4,
    // and CHF to EUR is 1 / 5 = 0.2.
    answer(day, "USD\t1.25\nCHF\t5\n");
    auto service = makeService();

    const ExchangeRate rate
        = service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day);
    EXPECT_EQ(rate.rate, dec("0.8"));
    EXPECT_EQ(rate.date, day);
    EXPECT_EQ(rate.fromCurrency, u"USD");
    EXPECT_EQ(rate.toCurrency, u"EUR");
    EXPECT_EQ(service->exchangeRate(QStringLiteral("EUR"), QStringLiteral("USD"), day).rate,
              dec("1.25"));
    EXPECT_EQ(service->exchangeRate(QStringLiteral("USD"), QStringLiteral("CHF"), day).rate,
              dec("4"));
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("CHF"), QStringLiteral("EUR"), day),
              dec("0.2"));

    // Three fetching calls and a cached one cost a single request, because the day's whole table
    // is kept and not just the rate asked for.
    ASSERT_EQ(server.requests().size(), 1);
    const QUrl request(server.requests().front());
    EXPECT_EQ(request.path(), u"/exchangerate");
    EXPECT_EQ(QUrlQuery(request).queryItemValue(QStringLiteral("t")), token);
    EXPECT_EQ(QUrlQuery(request).queryItemValue(QStringLiteral("date")), rateDayText(day));
    EXPECT_EQ(service->cachedRateText(rateDayText(day)), u"USD\t1.25\nCHF\t5\n");
}

TEST_F(ExchangeRateServiceTest, TheTokenIsNeverLogged)
{
    answer(daysAgo(1), "USD\t1.25\n");
    // The 404 makes the failing path run as well, so its log lines are searched along with those
    // of the successful one.
    answer(daysAgo(2), "", 404);
    auto service = makeService();
    service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), daysAgo(1));
    EXPECT_THROW(service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), daysAgo(2)),
                 ExchangeRateError);

    // The address as it should appear in the log: it has the date but lacks the parameter t, which
    // carries the token.
    const QString expectedUrl
        = baseUrl.toString() + QStringLiteral("/exchangerate?date=") + rateDayText(daysAgo(1));
    bool urlLogged = false;
    for (const LogCapture::Line &line : log.lines()) {
        EXPECT_FALSE(line.message.contains(QStringLiteral("SECRET"))) << line.message.toStdString();
        urlLogged = urlLogged || line.message.endsWith(expectedUrl);
    }
    // Without this check a service that logs nothing at all would pass.
    EXPECT_TRUE(urlLogged);
}

TEST_F(ExchangeRateServiceTest, DayFilesAreReadOnlyOnceTheDayIsSixDaysOld)
{
    // Three and ten days lie on either side of the limit of six.
    const QDateTime recent = daysAgo(3);
    const QDateTime old = daysAgo(10);
    answer(recent, "USD\t2\n");
    answer(old, "USD\t1.25\n");
    {
        // This service lives just for the block, so its memory is gone afterwards and the next one
        // has nothing but the files to go by.
        auto earlierRun = makeService();
        earlierRun->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), recent);
        earlierRun->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), old);
    }
    // The recent day is written as well; the age limit applies to reading a file back, not to
    // writing it.
    EXPECT_TRUE(hasFile(recent));
    EXPECT_TRUE(hasFile(old));
    ASSERT_EQ(server.requests().size(), 2);

    auto service = makeService();
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), old),
              dec("0.8"));
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), recent),
              std::nullopt);
    EXPECT_EQ(service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), recent).rate,
              dec("0.5"));
    // One more than before: the old day came from its file, and the recent one was fetched again.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(ExchangeRateServiceTest, ADateAtLocalMidnightAsksForItsLocalDay)
{
    // East of Greenwich this moment still belongs to the previous day in UTC: midnight at UTC+2 is
    // 22:00 the day before. Taking the date from the UTC value passed below would then ask for the
    // wrong day.
    const QDateTime midnight = QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0));
    const QString localDay = midnight.date().toString(Qt::ISODate);
    // Uses the date text worked out here and not answer(), so that rateDayText() is not checked
    // against itself.
    server.setAnswer(localDay, {200, "USD\t1.25\n", false});
    auto service = makeService();
    EXPECT_EQ(
        service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), midnight.toUTC()).rate,
        dec("0.8"));
    EXPECT_EQ(QUrlQuery(QUrl(server.requests().value(0))).queryItemValue(QStringLiteral("date")),
              localDay);
    service.reset();
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + localDay));
}

TEST_F(ExchangeRateServiceTest, BadAnswersAreErrorsThatCacheNothing)
{
    // The 404 comes with a perfectly good table, so the status has to be looked at before the
    // body. In the case that is not UTF-8 the first line is good, yet the whole answer is refused.
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        ExchangeRateError::Code code;
        const char *description;
    } cases[] = {
        {"not found", 404, "USD\t1.25\n", ExchangeRateError::Code::networkError,
         "Network error: Bad server response (HTTP status 404)"},
        {"server error", 500, "", ExchangeRateError::Code::networkError,
         "Network error: Bad server response (HTTP status 500)"},
        {"empty", 200, "", ExchangeRateError::Code::noDataAvailable,
         "No exchange rate data available"},
        {"not UTF-8", 200, "USD\t1.25\n\xff\xfe", ExchangeRateError::Code::parsingError,
         "Failed to parse exchange rate data"},
        {"no table", 200, "<html>maintenance</html>", ExchangeRateError::Code::parsingError,
         "Failed to parse exchange rate data"},
    };
    auto service = makeService();
    // Each case gets a day of its own, so that no result can carry over to the next case through
    // the cache.
    int offset = 1;
    for (const auto &c : cases) {
        const QDateTime day = daysAgo(offset++);
        answer(day, c.body, c.status);
        const std::optional<ExchangeRateError> error = failureOf(
            [&] { service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
        EXPECT_EQ(error->message(), QString::fromUtf8(c.description)) << c.name;
        EXPECT_EQ(service->cachedRateText(rateDayText(day)), std::nullopt) << c.name;
    }
    // The cases share one folder, so a single look after the service is gone covers them together.
    service.reset();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ExchangeRateServiceTest, ACurrencyMissingFromTheTableIsAnError)
{
    const QDateTime day = daysAgo(1);
    // EUR has no line because it is the currency the table is based on; GBP is the one that is
    // missing.
    answer(day, "USD\t1.25\n");
    auto service = makeService();
    const std::optional<ExchangeRateError> error = failureOf(
        [&] { service->exchangeRate(QStringLiteral("GBP"), QStringLiteral("EUR"), day); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ExchangeRateError::Code::missingCurrency);
    EXPECT_EQ(error->message(),
              QStringLiteral("No exchange rate for GBP in the rates of ") + rateDayText(day));
    // The table itself was good and serves other currencies.
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day),
              dec("0.8"));
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("GBP"), QStringLiteral("EUR"), day),
              std::nullopt);
}

TEST_F(ExchangeRateServiceTest, EqualCodesAreOneFromTheCacheAndAnErrorFromTheNetwork)
{
    // No answer is set up: equal codes are settled without a table, and exchangeRate() throws
    // before it sends a request.
    auto service = makeService();
    EXPECT_EQ(service->cachedExchangeRate(QStringLiteral("CHF"), QStringLiteral("CHF"), daysAgo(1)),
              dec("1"));
    const std::optional<ExchangeRateError> error = failureOf(
        [&] { service->exchangeRate(QStringLiteral("CHF"), QStringLiteral("CHF"), daysAgo(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ExchangeRateError::Code::sameCurrency);
    EXPECT_EQ(error->message(), u"Source and target currencies are the same");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ExchangeRateServiceTest, UnusableEndpointsSendNothing)
{
    // The first two entries lack the address and the token. The ftp entry points at the local
    // machine, so its scheme is left as the reason to refuse it.
    const ExchangeRateService::Endpoint endpoints[] = {
        {QUrl(), token, QStringLiteral("EUR")},
        {baseUrl, QString(), QStringLiteral("EUR")},
        // The token would cross the network in plain text.
        {QUrl(QStringLiteral("http://rates.example.org")), token, QStringLiteral("EUR")},
        {QUrl(QStringLiteral("ftp://127.0.0.1")), token, QStringLiteral("EUR")},
    };
    for (const ExchangeRateService::Endpoint &endpoint : endpoints) {
        ExchangeRateService::Options options;
        options.endpoint = [endpoint] { return endpoint; };
        ExchangeRateService service(options);
        const std::optional<ExchangeRateError> error = failureOf([&] {
            service.exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), daysAgo(1));
        });
        ASSERT_TRUE(error) << endpoint.baseUrl.toString().toStdString();
        EXPECT_EQ(error->code(), ExchangeRateError::Code::serviceNotConfigured);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The counterpart to the refusals: https with a path and a trailing slash yields a URL, even
    // with an empty base currency.
    EXPECT_TRUE(ExchangeRateService::requestUrl(
        {QUrl(QStringLiteral("https://rates.example.org/api/")), token, {}},
        QStringLiteral("2026-01-02")));
}

TEST_F(ExchangeRateServiceTest, ASilentServerTimesOut)
{
    const QDateTime day = daysAgo(1);
    answer(day, "USD\t1.25\n", 200, true);
    // A short timeout keeps the test quick, as it has to wait for the timeout to run out.
    auto service = makeService(std::chrono::milliseconds(200));
    const std::optional<ExchangeRateError> error = failureOf(
        [&] { service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ExchangeRateError::Code::transportFailure);
    EXPECT_EQ(error->message(), u"The request timed out");
    EXPECT_EQ(service->cachedRateText(rateDayText(day)), std::nullopt);
    server.release();
}

TEST_F(ExchangeRateServiceTest, NoServerIsATransportFailure)
{
    {
        // The server is gone at the end of the block. What remains is an address of the right form
        // at which nothing answers.
        RateTestServer closed;
        baseUrl = closed.baseUrl();
    }
    auto service = makeService();
    const std::optional<ExchangeRateError> error = failureOf(
        [&] { service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), daysAgo(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ExchangeRateError::Code::transportFailure);
    EXPECT_EQ(error->message(), u"Could not connect to the server");
}

TEST_F(ExchangeRateServiceTest, CancellingEndsAWaitingRequest)
{
    const QDateTime day = daysAgo(1);
    answer(day, "USD\t1.25\n", 200, true);
    auto service = makeService();
    // exchangeRate() blocks while the answer is held, so it needs a thread of its own. The error's
    // text goes back through the future and is checked on the test's thread.
    std::future<QString> waiting = std::async(std::launch::async, [&] {
        try {
            service->exchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day);
            return QString();
        } catch (const ExchangeRateError &error) {
            return error.message();
        }
    });
    // Cancelling before the request has reached the server would test something else, so wait
    // until it is there.
    while (server.requests().isEmpty())
        QThread::msleep(5);
    service->invalidateAndCancel();
    // get() also waits for the other thread to be done with service and day, which it uses by
    // reference.
    EXPECT_EQ(waiting.get(), u"The request was cancelled");
    server.release();
}
