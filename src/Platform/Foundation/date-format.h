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

// The locale's own pattern of its short date style, without time ("M/d/yy" in en_US,
// "dd.MM.yy" in de_DE), for formatDate(). The empty text when ICU has none.
QString shortDatePattern(const QString &localeName);

// The ICU name of a Qt locale ("de_DE"); the C locale maps to "en_US_POSIX".
QString localeName(const QLocale &locale);
// The ICU name of the program's current locale (QLocale()).
QString currentLocaleName();

// The locale's twelve month names and four quarter names, in the forms used inside a date.
QStringList monthSymbols(const QString &localeName);
QStringList quarterSymbols(const QString &localeName);

} // namespace platform
