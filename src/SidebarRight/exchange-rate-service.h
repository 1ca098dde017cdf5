#pragma once

#include "Platform/Foundation/decimal.h"
#include "SidebarRight/exchange-rate-http-client.h"
#include "SidebarRight/rate-table-cache.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

// The rate between two currencies for one day.
struct ExchangeRate
{
    platform::Decimal rate;
    QDateTime date; // the day asked for
    QString fromCurrency;
    QString toCurrency;
};

// The daily exchange rates: the whole table of a day is fetched with one GET request from the
// exchange-rate endpoint, kept in memory and in one file per day (rate-table-cache.h), and
// rates between any two of its currencies are computed from it. Safe on any thread.
class ExchangeRateService
{
public:
    // Where the tables come from; the shared service reads it from the user defaults at each
    // request, so a changed setting takes effect at once.
    struct Endpoint
    {
        QUrl baseUrl; // https, or http on the loopback interface only
        QString accessToken; // never logged
        QString baseCurrency; // the currency that the tables count in, listed or not
    };

    struct Options
    {
        std::function<Endpoint()> endpoint;
        QString cacheFolder; // empty: memory cache only
        ExchangeRateHttpClient::Limits limits;
    };

    // The process's service: endpoint from the user defaults, files in the folder "xchange" of
    // the application's private data folder. Made at first use; its requests are cancelled
    // when the application object goes.
    static const std::shared_ptr<ExchangeRateService> &shared();
    static Endpoint endpointFromDefaults(const platform::UserDefaults &defaults);

    explicit ExchangeRateService(Options options);
    ~ExchangeRateService();
    ExchangeRateService(const ExchangeRateService &) = delete;
    ExchangeRateService &operator=(const ExchangeRateService &) = delete;

    // The rate of the day of `date`, from the cache or else from the endpoint; blocks the
    // calling thread during the request. Throws ExchangeRateError.
    ExchangeRate exchangeRate(const QString &from, const QString &to, const QDateTime &date);
    // From the cache only: 1 for equal codes; nothing without a usable table for the day or a
    // value for either currency.
    std::optional<platform::Decimal> cachedExchangeRate(const QString &from, const QString &to,
                                                        const QDateTime &date);
    std::optional<QString> cachedRateText(const QString &dayText);
    // Caches a fetched table: memory at once, its file in the background.
    void storeRateText(const QString &text, const QString &dayText);

    // The request of a day: GET <base>/exchangerate?t=<token>&date=<day>. Nothing when the
    // endpoint is not usable.
    static std::optional<QUrl> requestUrl(const Endpoint &endpoint, const QString &dayText);
    // The URL as it may be logged: the access token is left out.
    static QString loggableUrl(const QUrl &url);

    // Cancels the outstanding requests; later requests fail at once.
    void invalidateAndCancel() { m_client.invalidateAndCancel(); }

private:
    Endpoint endpoint() const;
    platform::Decimal crossRate(const QString &text, const QString &from, const QString &to,
                                const QString &dayText) const;

    Options m_options;
    RateTableCache m_cache;
    ExchangeRateHttpClient m_client;
};
