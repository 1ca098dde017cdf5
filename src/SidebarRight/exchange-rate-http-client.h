#pragma once

#include "Libs/Extensions/http-client.h"

// The exchange-rate service's HTTP GET requests: the shared client, whose failures become the
// service's transportFailure.
class ExchangeRateHttpClient
{
public:
    using Response = VqHttpClient::Response;
    using Limits = VqHttpClient::Limits;

    explicit ExchangeRateHttpClient(Limits limits) : m_client(limits) { }

    // Blocks until the server's answer (any status) has arrived. Throws ExchangeRateError
    // (transportFailure) when none arrives.
    Response get(const QUrl &url);
    // Cancels the outstanding requests and refuses new ones; the network thread ends.
    void invalidateAndCancel() { m_client.invalidateAndCancel(); }

private:
    VqHttpClient m_client;
};
