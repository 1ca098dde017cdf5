#pragma once

#include "Platform/Store/predicate.h"

#include <QDateTime>
#include <QString>

// The shared conditions of the source list and filter bar: periods are half-open ranges of
// calendar months in the user's local time, on "paymentDate" when the payment date is
// significant and on "date" otherwise. A boundary that cannot be formed (a year the calendar
// does not hold) gives a condition that matches nothing, with a warning, rather than every
// document.

// From the start of `month` of `year` to the start of the month `months` later (at least one);
// months above 12 roll over into the following years.
platform::Predicate vqPredicateWithYear(int year, int month, int months,
                                        bool paymentDateSignificant);
platform::Predicate vqPredicateWithYear(int year, int month, bool paymentDateSignificant);
platform::Predicate vqPredicateWithYear(int year, bool paymentDateSignificant);
// The period of `stepMode` months (1 month, 3 quarter, 6 half year, 12 year; counted from
// January) that holds the date; a step below 1 counts as 1.
platform::Predicate vqPredicateForDate(const QDateTime &date, int stepMode,
                                       bool paymentDateSignificant);
// From start (included) to end (excluded).
platform::Predicate vqBetween(const QDateTime &start, const QDateTime &end,
                              bool paymentDateSignificant);

// Records whose tagsJson sets the tag: the canonical text holds "uid":true.
QString vqTagContainsText(const QString &uid);
platform::Predicate vqTagContains(const QString &uid);
// Records without tags: tagsJson absent or exactly "{}".
const platform::Predicate &vqNoTags();

platform::Predicate vqAndPredicate(const platform::Predicate &lhs, const platform::Predicate &rhs);
platform::Predicate vqOrPredicate(const platform::Predicate &lhs, const platform::Predicate &rhs);
