/*
 * Answers rate lookups from a day's table, trying the cache before the network. The date is first
 * turned into a day text, which is the key for the cache and the request alike. A fetched answer
 * has to pass the status, decoding and parsing checks before it is stored and used for the cross
 * rate. The endpoint is read anew through a callback, so a cached table is evaluated with the base
 * currency set at that moment.
 */
#include "SidebarRight/exchange-rate-service.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "SidebarRight/exchange-rate-error.h"
#include "SidebarRight/rate-day.h"
#include "SidebarRight/rate-table.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringDecoder>
#include <QUrlQuery>
#include <mutex>

using platform::Decimal;

namespace {

// Shared by requestUrl and loggableUrl, so that the item added to a request is the same one
// removed before logging.
const QString tokenItem = QStringLiteral("t");

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// The base currency plays no part here, because it matters for computing rates and not for the
// request.
bool isUsable(const ExchangeRateService::Endpoint &endpoint)
{
    const QUrl &url = endpoint.baseUrl;
    if (!url.isValid() || url.host().isEmpty() || endpoint.accessToken.isEmpty())
        return false;
    // The token travels in the query: never over plain HTTP to another machine.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url));
}

// qAddPostRoutine takes a plain function without arguments, hence this wrapper. It runs while the
// application object is being destroyed, when shared() has long returned.
void cancelSharedRequests()
{
    ExchangeRateService::shared()->invalidateAndCancel();
}

} // namespace

const std::shared_ptr<ExchangeRateService> &ExchangeRateService::shared()
{
    // Never destroyed: tasks may still hold it while the process ends. Its network thread is
    // stopped with the application object instead.
    static const std::shared_ptr<ExchangeRateService> *service = [] {
        const QString folder = platform::QebFileManager::defaultManager()
                                   .qkPrivateApplicationSupportFolder()
                                   .toLocalFile()
            + QStringLiteral("/xchange");
        auto *made = new std::shared_ptr<ExchangeRateService>(std::make_shared<ExchangeRateService>(
            Options {[] { return endpointFromDefaults(platform::UserDefaults::standard()); },
                     folder, ExchangeRateHttpClient::Limits {}}));
        if (QCoreApplication::instance())
            qAddPostRoutine(cancelSharedRequests);
        return made;
    }();
    return *service;
}

// A missing setting becomes an empty string instead of an error here; without an address or token,
// exchangeRate later reports serviceNotConfigured if it needs a request.
ExchangeRateService::Endpoint
ExchangeRateService::endpointFromDefaults(const platform::UserDefaults &defaults)
{
    return {QUrl(defaults.string(DefaultsKey::exchangeRateServiceUrl).value_or(QString())),
            defaults.string(DefaultsKey::exchangeRateAccessToken).value_or(QString()),
            defaults.string(DefaultsKey::exchangeRateBaseCurrency).value_or(QString())};
}

// The cache and the client read from m_options, not from the moved-from parameter, so m_options
// has to stay declared before them.
ExchangeRateService::ExchangeRateService(Options options)
    : m_options(std::move(options)), m_cache(m_options.cacheFolder), m_client(m_options.limits)
{ }

ExchangeRateService::~ExchangeRateService()
{
    vqLog().debug(QStringLiteral("#deinit ExchangeRateService"));
    // Members are destroyed in reverse order after this: the client goes first, then the cache,
    // which waits for its pending file writes.
    m_client.invalidateAndCancel();
}

// Without a callback the endpoint is empty, which rules out requests but leaves the cached tables
// readable.
ExchangeRateService::Endpoint ExchangeRateService::endpoint() const
{
    return m_options.endpoint ? m_options.endpoint() : Endpoint {};
}

std::optional<QUrl> ExchangeRateService::requestUrl(const Endpoint &endpoint,
                                                    const QString &dayText)
{
    if (!isUsable(endpoint))
        return std::nullopt;
    QUrl url = endpoint.baseUrl;
    QString path = url.path();
    // Trailing slashes are dropped so that the join has exactly one: "/api//" becomes "/api" and
    // then "/api/exchangerate".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/exchangerate"));
    QUrlQuery query;
    // QUrlQuery expects encoded values and leaves a "+" alone, which many servers read as a space.
    // The token is therefore encoded beforehand: "a+b&c" becomes "a%2Bb%26c".
    query.addQueryItem(tokenItem,
                       QString::fromLatin1(QUrl::toPercentEncoding(endpoint.accessToken)));
    query.addQueryItem(QStringLiteral("date"), dayText);
    // Replaces a query that the base address may already have had.
    url.setQuery(query);
    return url;
}

QString ExchangeRateService::loggableUrl(const QUrl &url)
{
    QUrl shown = url;
    QUrlQuery query(shown);
    query.removeAllQueryItems(tokenItem);
    shown.setQuery(query);
    return shown.toString(QUrl::RemoveUserInfo);
}

Decimal ExchangeRateService::crossRate(const QString &text, const QString &from, const QString &to,
                                       const QString &dayText) const
{
    const RateTable table = RateTable::parse(text);
    // Read once, so that the check and the calculation use the same base currency even if the
    // setting changes in between.
    const QString base = endpoint().baseCurrency;
    // Checking the codes one by one lets the error name the missing currency, the source before
    // the target.
    for (const QString &code : {from, to}) {
        if (!table.value(code, base))
            throw ExchangeRateError::missingCurrency(code, dayText);
    }
    return *table.crossRate(from, to, base);
}

ExchangeRate ExchangeRateService::exchangeRate(const QString &from, const QString &to,
                                               const QDateTime &date)
{
    if (from.isEmpty() || to.isEmpty())
        throw ExchangeRateError(ExchangeRateError::Code::invalidCurrencyCode);
    // The comparison is exact, so "EUR" and "eur" count as different. Equal codes are an error
    // here, whereas cachedExchangeRate answers them with 1.
    if (from == to)
        throw ExchangeRateError(ExchangeRateError::Code::sameCurrency);
    const QString dayText = rateDayText(date);
    // A cached table settles the matter: if it lacks one of the currencies, crossRate throws
    // missingCurrency and no request follows. Cached days also need no usable endpoint.
    if (const std::optional<QString> cached = cachedRateText(dayText))
        return {crossRate(*cached, from, to, dayText), date, from, to};

    const std::optional<QUrl> url = requestUrl(endpoint(), dayText);
    if (!url)
        throw ExchangeRateError(ExchangeRateError::Code::serviceNotConfigured);
    vqLog().info(QStringLiteral("#exchange Requesting the exchange rates of ") + dayText
                 + QStringLiteral(" from ") + loggableUrl(*url));
    const ExchangeRateHttpClient::Response response = m_client.get(*url);
    if (response.statusCode != 200)
        throw ExchangeRateError::networkError(
            QStringLiteral("Bad server response (HTTP status %1)").arg(response.statusCode));

    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() does its work on conversion to QString, so the result must not be held as auto;
    // hasError() tells something only after that conversion.
    const QString text = decoder.decode(response.body);
    if (decoder.hasError())
        throw ExchangeRateError(ExchangeRateError::Code::parsingError);
    // Tested before parsing, so that an empty answer is reported as noDataAvailable and not as
    // parsingError.
    if (text.isEmpty())
        throw ExchangeRateError(ExchangeRateError::Code::noDataAvailable);
    // Only a table with rates is kept, so that a broken answer changes nothing.
    if (RateTable::parse(text).isEmpty())
        throw ExchangeRateError(ExchangeRateError::Code::parsingError);
    // Stored before the cross rate is computed, so the day's table is kept even when one of the
    // currencies turns out to be missing.
    storeRateText(text, dayText);
    return {crossRate(text, from, to, dayText), date, from, to};
}

std::optional<Decimal> ExchangeRateService::cachedExchangeRate(const QString &from,
                                                               const QString &to,
                                                               const QDateTime &date)
{
    // Decided before the cache is consulted, so equal codes give 1 even for a day without a table.
    if (from == to)
        return Decimal::one();
    const std::optional<QString> text = cachedRateText(rateDayText(date));
    if (!text)
        return std::nullopt;
    return RateTable::parse(*text).crossRate(from, to, endpoint().baseCurrency);
}

std::optional<QString> ExchangeRateService::cachedRateText(const QString &dayText)
{
    return m_cache.text(dayText);
}

void ExchangeRateService::storeRateText(const QString &text, const QString &dayText)
{
    m_cache.store(text, dayText);
}
