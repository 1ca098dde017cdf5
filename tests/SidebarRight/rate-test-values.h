#pragma once

#include "Platform/Foundation/decimal.h"

#include <QDateTime>
#include <optional>
#include <string_view>

namespace ratetest {

inline std::optional<platform::Decimal> dec(const char *text)
{
    return platform::Decimal::fromString(std::string_view(text));
}

// The start of the local day `days` days before today.
inline QDateTime daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).startOfDay();
}

} // namespace ratetest
