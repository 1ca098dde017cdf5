/*
 * Holds the process-wide slot for the updater, built on first use.
 */
#include "Database/Schema/exchange-rate-updater.h"

platform::InstalledService<ExchangeRateUpdater> &exchangeRateUpdater()
{
    static platform::InstalledService<ExchangeRateUpdater> slot;
    return slot;
}
