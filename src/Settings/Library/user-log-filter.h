#pragma once

#include "Libs/LoggingCommon/user-log-store.h"

#include <QString>
#include <array>
#include <optional>

// What the log tab shows: everything, warnings and errors, or errors only. The order of the
// enumeration is the order of the picker's segments; the raw values are the identities.
enum class UserLogFilter { all, warnAndError, errorOnly };

inline constexpr std::array<UserLogFilter, 3> allUserLogFilters {
    UserLogFilter::all, UserLogFilter::warnAndError, UserLogFilter::errorOnly};

QString rawValue(UserLogFilter filter);
// Exactly "all", "warnAndError" and "errorOnly".
std::optional<UserLogFilter> userLogFilterFromRaw(const QString &raw);
// The key of its title in the strings table ("s.log.filter.all" …).
QString titleKey(UserLogFilter filter);
// The level handed to UserLogStore::entries(minimumLevel): none shows every entry.
std::optional<UserLogLevel> minimumLevel(UserLogFilter filter);
