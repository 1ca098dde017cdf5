/*
 * Turns a caught exception into log text by its dynamic type: a platform error gives its message,
 * a store error its message and code name, and anything else its what() read as UTF-8.
 */
#include "Database/CoreData/core-data-error.h"

#include "Platform/Store/store-error.h"

QString vqErrorLocalizedDescription(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const platform::Error *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

QString vqErrorFullDescription(const std::exception &error)
{
    const auto *store = dynamic_cast<const platform::StoreError *>(&error);
    if (!store)
        return vqErrorLocalizedDescription(error);
    return store->message() + QStringLiteral(" (StoreError.")
        + QLatin1String(platform::StoreError::codeName(store->code())) + u')';
}
