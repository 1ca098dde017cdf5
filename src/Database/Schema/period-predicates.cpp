/*
 * Builds the predicates that select records by period and by tag. The period functions reduce
 * their arguments to a year, a first month and a number of months, which monthsPredicate() turns
 * into two local midnights for vqBetween(). The tag functions search the text of tagsJson
 * directly, so they depend on how that JSON is written.
 */
#include "Database/Schema/period-predicates.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-dates.h"

#include <optional>

using platform::Predicate;

namespace {

QString dateKey(bool paymentDateSignificant)
{
    return paymentDateSignificant ? QStringLiteral("paymentDate") : QStringLiteral("date");
}

// Local midnight on day 1 of the month; months beyond 12 (or below 1) roll into other years.
std::optional<QDateTime> monthStart(int year, int month)
{
    // Counting from January does the rolling: year 2024 with month 13 adds 12 months and gives 1
    // January 2025, and month 0 gives 1 December 2023. Year 0 does not exist for QDate and gives
    // no start.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    if (!first.isValid())
        return std::nullopt;
    // Where a clock change skips midnight, startOfDay() gives the first moment that exists on that
    // day.
    const QDateTime start = first.startOfDay(Qt::LocalTime);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

Predicate monthsPredicate(int year, int firstMonth, int months, bool paymentDateSignificant)
{
    const std::optional<QDateTime> start = monthStart(year, firstMonth);
    // The end is the start of the month after the period. Three months from October ask for month
    // 13, which is 1 January of the next year.
    const std::optional<QDateTime> end = monthStart(year, firstMonth + months);
    if (!start || !end) {
        // Matching everything here would show the whole library as one period.
        vqLog().warning(QStringLiteral("No period for year %1, month %2 and %3 months")
                            .arg(year)
                            .arg(firstMonth)
                            .arg(months));
        return Predicate::falsePredicate();
    }
    return vqBetween(*start, *end, paymentDateSignificant);
}

} // namespace

Predicate vqPredicateWithYear(int year, int month, int months, bool paymentDateSignificant)
{
    // A count below 1 is taken as one month, so the period is never empty or reversed.
    return monthsPredicate(year, month, months >= 1 ? months : 1, paymentDateSignificant);
}

Predicate vqPredicateWithYear(int year, int month, bool paymentDateSignificant)
{
    return monthsPredicate(year, month, 1, paymentDateSignificant);
}

Predicate vqPredicateWithYear(int year, bool paymentDateSignificant)
{
    return monthsPredicate(year, 1, 12, paymentDateSignificant);
}

Predicate vqPredicateForDate(const QDateTime &date, int stepMode, bool paymentDateSignificant)
{
    const int step = stepMode >= 1 ? stepMode : 1;
    const int year = platform::yearOfCommonEra(date);
    const int month = platform::monthOfYear(date);
    // Integer division finds the block of months that holds the date, counted from January. August
    // with a step of 3 gives (7 / 3) * 3 + 1 = 7, so the period is July to September; a step of 12
    // gives month 1 and the whole year.
    const int firstMonth = ((month - 1) / step) * step + 1;
    return monthsPredicate(year, firstMonth, step, paymentDateSignificant);
}

// The start is included and the end is not, so adjoining periods share a boundary without counting
// a record twice.
Predicate vqBetween(const QDateTime &start, const QDateTime &end, bool paymentDateSignificant)
{
    const QString key = dateKey(paymentDateSignificant);
    return Predicate::fromFormat(u"%K >= %@ AND %K < %@", {key, start, key, end});
}

// The text to look for, such as "a1":true for the uid a1. The opening quote keeps it from matching
// a longer uid that ends in a1. There is no space after the colon, so it finds only JSON written
// in that compact form.
QString vqTagContainsText(const QString &uid)
{
    return QStringLiteral("\"%1\":true").arg(uid);
}

Predicate vqTagContains(const QString &uid)
{
    return Predicate::fromFormat(u"tagsJson CONTAINS %@", {vqTagContainsText(uid)});
}

// Absent text and an empty JSON object both count as having no tags. The predicate is built once,
// on the first call, and shared by reference.
const Predicate &vqNoTags()
{
    static const Predicate predicate
        = Predicate::fromFormat(u"tagsJson == nil OR tagsJson == %@", {QStringLiteral("{}")});
    return predicate;
}

Predicate vqAndPredicate(const Predicate &lhs, const Predicate &rhs)
{
    return Predicate::andPredicate({lhs, rhs});
}

Predicate vqOrPredicate(const Predicate &lhs, const Predicate &rhs)
{
    return Predicate::orPredicate({lhs, rhs});
}
