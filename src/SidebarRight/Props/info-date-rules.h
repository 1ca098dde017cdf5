#pragma once

#include <QDateTime>
#include <optional>

// The date moved by calendar steps, years and months first, then days; a month or year step
// that lands on a missing day takes the month's last day (29.02.2024 − 1 year = 28.02.2023),
// nothing wraps into the next month.
QDateTime vqDateStepped(const QDateTime &date, int days, int months, int years);

// The start of the current calendar day.
QDateTime vqStartOfToday();

// What picking `picked` in the document-date popover writes: the start of its day, or
// nothing when that day is the day the popover opened with (`original`, else today).
std::optional<QDateTime> vqDatePickToWrite(const QDateTime &picked,
                                           const std::optional<QDateTime> &original);
