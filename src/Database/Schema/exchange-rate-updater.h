#pragma once

#include "Platform/Foundation/installed-service.h"

#include <memory>

class DocumentSchema;

// What a document asks when its currency, date or gross amount changes: to convert it into the
// library's currency with the day's rate. The exchange-rate service installs the real updater
// at start-up. Without one, no conversion starts and the document keeps its amounts.
class ExchangeRateUpdater
{
public:
    virtual ~ExchangeRateUpdater() = default;

    // Called on the document context's queue; returns at once (the rate comes later, on that
    // queue). Only for a stored document that needs a conversion.
    virtual void asyncUpdateExchangeRateForDocument(DocumentSchema &document) = 0;
    // Converts with the rates already cached, on the document context's queue, without
    // saving; false only when a conversion is needed and no cached rate exists. The default
    // converts nothing.
    virtual bool updateExchangeRateFromCache(DocumentSchema &) { return true; }
};

// The installed updater; empty until start-up installs one.
platform::InstalledService<ExchangeRateUpdater> &exchangeRateUpdater();
