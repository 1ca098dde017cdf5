#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The program's calendar is the Gregorian calendar in the process's local time zone.

// year × 10000 + month × 100 + day of the local calendar day of `date`; 0 for an invalid
// date. platform::dateFromDays is its inverse.
int vqDayNumber(const QDateTime &date);

// `date` written with a Unicode date-format pattern in the ICU locale `localeName`
// ("en_US" when none is given).
QString vqFormatted(const QDateTime &date, const QString &pattern,
                    const std::optional<QString> &localeName = std::nullopt);

// The date form of the document JSON: "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in the locale
// "en_US_POSIX", local wall-clock time followed by a literal "Z" (not UTC): local midnight of a
// day is written "…T00:00:00.000Z" and reads back as the same local instant.
inline constexpr const char vqISODatePattern[] = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
QString vqISODateString(const QDateTime &date);
std::optional<QDateTime> vqISODateFromString(const QString &text);
// A date of document JSON as people write it: the form above, or ISO 8601 with a bare day
// ("2024-03-05", local midnight), a time with or without seconds and fraction, and a zone:
// none or "Z" read as local wall-clock time, as the form above reads its own "Z", and an
// offset ("+01:00", "+0100", "-05") as that instant. None for other texts and for a local time
// that the zone skips.
std::optional<QDateTime> vqDocumentDateFromString(const QString &text);

// An instant as seconds since 1970 with its milliseconds as the fraction: the form of times in
// change lines and record forms ("created" 1.5 is 1970-01-01 00:00:01.500 UTC). Read back with
// vqDateFromSecondsSince1970, it gives the same millisecond on every machine.
double vqSecondsSince1970(const QDateTime &date);
// Rounded to the nearest millisecond, since a fraction such as .001 has no exact double; an
// invalid date for a number no date can hold.
QDateTime vqDateFromSecondsSince1970(double seconds);

// The names of the periods of a year by the number of months in a period: 1 → the twelve
// month names of the current locale, 3 → its four quarter names, 4 → "1st trimester" to
// "3rd trimester", 6 → "1st semester", "2nd semester". Made once, at first use.
const QMap<int, QStringList> &vqPeriodNames();
