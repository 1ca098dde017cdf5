#pragma once

#include "SidebarRight/exchange-rate-service.h"

#include <memory>

class DocumentSchema;

// Converts the gross amount of a document in a foreign currency into the library's currency
// with the rate of the document's day: it stores exchangeRate, exchangeRateDate (the start of
// that local day) and amount (gross × rate, two places, halves away from zero). Only while the
// library's option sExchangeRate is on.
class QKExchangeRate : public std::enable_shared_from_this<QKExchangeRate>
{
public:
    // The process's converter over ExchangeRateService::shared(), made at first use.
    static const std::shared_ptr<QKExchangeRate> &shared();

    explicit QKExchangeRate(std::shared_ptr<ExchangeRateService> service);

    const std::shared_ptr<ExchangeRateService> &exchangeService() const { return m_service; }

    // Converts with cached rates only, on the document context's queue; nothing is saved.
    // False only when a conversion is needed and no cached rate exists for the day.
    bool updateExchangeRateFromCache(DocumentSchema &document);
    // Called on the document context's queue; returns at once. When a conversion is needed, a
    // background task gets the rate (cache or network) and writes it on the context's queue,
    // where the document is found again by uid and the context is saved. A rate that arrives
    // after the document's currency or date changed is dropped, and so is one for a document
    // that got locked meanwhile. Failures are logged and change nothing.
    void asyncUpdateExchangeRateForDocument(DocumentSchema &document);

private:
    std::shared_ptr<ExchangeRateService> m_service;
};
