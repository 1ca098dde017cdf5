#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Dates written and read with Unicode date-format patterns ("yyyy-MM-dd", "ww", "qq", "EEEE"),
// by ICU, in the process's local time zone and the calendar of the locale. A locale is an ICU
// locale name ("en_US", "de_DE", "en_US_POSIX").

// `date` in `pattern`; with no locale, "en_US". An invalid date gives the empty text; an
// unusual pattern gives whatever ICU makes of it.
QString formatDate(const QDateTime &date, const QString &pattern,
                   const std::optional<QString> &localeName = std::nullopt);

// The instant that `text` names in `pattern`, as local time. Strict: nothing unless writing
// that instant with the pattern gives `text` again (no missing literals, no roll-over of
// impossible dates, no times that the local zone skips).
std::optional<QDateTime> parseDate(const QString &text, const QString &pattern,
                                   const QString &localeName);

// `date` in a locale's own date style, without time: short ("31.01.25") or medium ("31 Jan
// 2025"); with `relative`, days near today by their names ("Today", "Yesterday"). With no
// locale, the current one. An invalid date gives the empty text.
enum class DateStyle { shortStyle, mediumStyle };
QString formatDateInStyle(const QDateTime &date, DateStyle style, bool relative,
                          const std::optional<QString> &localeName = std::nullopt);
// `date` with its time as the locale writes a moment: its short date style and its short time
// style ("1/25/25, 3:04 PM", "25.01.25, 15:04").
QString formatShortDateTime(const QDateTime &date,
                            const std::optional<QString> &localeName = std::nullopt);
// The time of `date` in the locale's medium time style, with seconds ("3:04:05 PM",
// "15:04:05").
QString formatMediumTime(const QDateTime &date,
                         const std::optional<QString> &localeName = std::nullopt);
// The Unicode pattern of the short date style, with the short time style when `withTime`
// ("M/d/yy", "dd.MM.yy, HH:mm"), for writers outside the program, such as the web views, that
// must write dates as the two functions above do.
QString shortStylePattern(bool withTime, const std::optional<QString> &localeName = std::nullopt);

// The ICU name of a Qt locale ("de_DE"); the C locale maps to "en_US_POSIX".
QString localeName(const QLocale &locale);
// The ICU name of the program's current locale (QLocale()).
QString currentLocaleName();

// The locale's twelve month names and four quarter names, in the forms used inside a date.
QStringList monthSymbols(const QString &localeName);
QStringList quarterSymbols(const QString &localeName);
// The abbreviated month names ("MMM") and the day periods ("a") that patterns write.
QStringList shortMonthSymbols(const QString &localeName);
QStringList amPmSymbols(const QString &localeName);

} // namespace platform
