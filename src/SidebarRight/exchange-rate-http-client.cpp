/*
 * Forwards a GET to the wrapped client and translates VqHttpError alone, keeping its message;
 * other exceptions pass through.
 */
#include "SidebarRight/exchange-rate-http-client.h"

#include "SidebarRight/exchange-rate-error.h"

ExchangeRateHttpClient::Response ExchangeRateHttpClient::get(const QUrl &url)
{
    try {
        return m_client.get(url);
    } catch (const VqHttpError &error) {
        throw ExchangeRateError::transportFailure(error.message());
    }
}
