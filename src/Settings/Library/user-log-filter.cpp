/*
 * Maps each log filter to its raw value, its title key and the lowest level it lets through. The
 * switches have no default branch, so a compiler can warn when a new filter is not handled.
 */
#include "Settings/Library/user-log-filter.h"

QString rawValue(UserLogFilter filter)
{
    switch (filter) {
    case UserLogFilter::all:
        return QStringLiteral("all");
    case UserLogFilter::warnAndError:
        return QStringLiteral("warnAndError");
    case UserLogFilter::errorOnly:
        return QStringLiteral("errorOnly");
    }
    return {};
}

// Searches by way of rawValue(), so both directions agree; a filter must be in allUserLogFilters
// to be found.
std::optional<UserLogFilter> userLogFilterFromRaw(const QString &raw)
{
    for (UserLogFilter filter : allUserLogFilters)
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

QString titleKey(UserLogFilter filter)
{
    switch (filter) {
    case UserLogFilter::all:
        return QStringLiteral("s.log.filter.all");
    case UserLogFilter::warnAndError:
        return QStringLiteral("s.log.filter.warnError");
    case UserLogFilter::errorOnly:
        return QStringLiteral("s.log.filter.error");
    }
    return {};
}

// No value means no lower bound, which differs from a bound at the lowest level only in skipping
// the comparison.
std::optional<UserLogLevel> minimumLevel(UserLogFilter filter)
{
    switch (filter) {
    case UserLogFilter::all:
        return std::nullopt;
    case UserLogFilter::warnAndError:
        return UserLogLevel::warn;
    case UserLogFilter::errorOnly:
        return UserLogLevel::error;
    }
    return std::nullopt;
}
