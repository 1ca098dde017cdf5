/*
 * Turns instants into text and text into instants through ICU, and lists a locale's date words.
 * Pattern work goes through formatterFor and style work through styleFormatter; each keeps its own
 * cache per thread, and both set the zone that localZone shares across the process. parseDate
 * checks its reading by calling formatDate with the same pattern and locale, so the two must stay
 * in step. The symbol functions bypass the caches.
 */
#include "Platform/Foundation/date-format.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

namespace {
// Both sides hold UTF-16, so units are copied without conversion and positions in the ICU text
// match those in the QString, which parseDate relies on.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The process's time zone, resolved once, as Qt names it (TZ, else the system's setting).
const icu::TimeZone &localZone()
{
    // Initialised on first use, once for all threads, and kept until the process ends; a later
    // change of the system's zone is not noticed.
    static const icu::TimeZone *zone = [] {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        icu::TimeZone *found = id.isEmpty()
            ? nullptr
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
        // ICU answers an ID it does not know with its unknown zone, not with null, so both are
        // tested before falling back to ICU's own default.
        if (!found || *found == icu::TimeZone::getUnknown()) {
            delete found;
            found = icu::TimeZone::createDefault();
        }
        return found;
    }();
    return *zone;
}

// ICU formatters are not safe to share between threads, and making one costs far more than
// using it; each thread keeps the few it uses.
std::shared_ptr<icu::SimpleDateFormat> formatterFor(const QString &pattern, const QString &locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    // The null character keeps the parts apart: without it, pattern "ab" with locale "c" and
    // pattern "a" with locale "bc" would share a key.
    const QString key = pattern + QChar(0) + locale;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_shared<icu::SimpleDateFormat>(
        toIcu(pattern), icu::Locale(locale.toUtf8().constData()), status);
    if (U_FAILURE(status))
        return nullptr;
    format->setTimeZone(localZone());
    // Strict reading: the whole pattern, literals included, and no calendar roll-over.
    format->setLenient(false);
    format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    if (U_FAILURE(status))
        return nullptr;
    // Bounds the memory per thread. Formatters still held by a caller survive the clearing through
    // their shared pointer.
    if (cache.size() >= 32)
        cache.clear();
    cache.insert(key, format);
    return format;
}
} // namespace

QString formatDate(const QDateTime &date, const QString &pattern,
                   const std::optional<QString> &localeName)
{
    if (!date.isValid())
        return QString();
    const auto cached = formatterFor(pattern, localeName.value_or(QStringLiteral("en_US")));
    if (!cached)
        return QString();
    const UDate instant = UDate(date.toMSecsSinceEpoch());
    const icu::SimpleDateFormat *format = cached.get();

    // The wall-clock time must be Qt's local time. Should ICU's rules for the zone disagree
    // with the system's at this instant, write with the system's offset.
    std::unique_ptr<icu::SimpleDateFormat> withOffset;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // The false says that the instant is UTC, not wall-clock time. In a zone at UTC+1 with summer
    // time, raw 3600000 and dst 3600000 add up to 7200000 ms, matching Qt's 7200 s times 1000.
    localZone().getOffset(instant, false, raw, dst, status);
    const int32_t qtOffset = date.toLocalTime().offsetFromUtc() * 1000;
    if (U_FAILURE(status) || raw + dst != qtOffset) {
        // The clone takes the other zone, so the cached formatter keeps localZone for later calls.
        withOffset.reset(cached->clone());
        icu::UnicodeString id;
        // The formatter takes ownership of the new zone, which has a fixed offset without daylight
        // saving but keeps the local zone's ID.
        withOffset->adoptTimeZone(new icu::SimpleTimeZone(qtOffset, localZone().getID(id)));
        format = withOffset.get();
    }
    icu::UnicodeString text;
    format->format(instant, text);
    return fromIcu(text);
}

namespace {
// ICU's style numbers; kNone leaves the date or the time out.
using Style = icu::DateFormat::EStyle;

int icuDateStyle(DateStyle style, bool relative)
{
    // kRelative is a flag bit beside the style number: short with relative is 3 | 128 = 131.
    return (style == DateStyle::shortStyle ? icu::DateFormat::kShort : icu::DateFormat::kMedium)
        | (relative ? icu::DateFormat::kRelative : 0);
}

// The locale's formatter of a date style and a time style.
std::shared_ptr<icu::DateFormat> styleFormatter(int dateStyle, int timeStyle, const QString &locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> cache;
    const QString key
        = QString::number(dateStyle) + QChar(0) + QString::number(timeStyle) + QChar(0) + locale;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();
    std::shared_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        Style(dateStyle), Style(timeStyle), icu::Locale(locale.toUtf8().constData())));
    if (!format)
        return nullptr;
    format->setTimeZone(localZone());
    if (cache.size() >= 32)
        cache.clear();
    cache.insert(key, format);
    return format;
}

// With no locale the current one is looked up on each call, so a changed default takes effect at
// once, under its own cache key.
QString formatWith(int dateStyle, int timeStyle, const QDateTime &date,
                   const std::optional<QString> &localeName)
{
    if (!date.isValid())
        return QString();
    const auto format
        = styleFormatter(dateStyle, timeStyle, localeName.value_or(currentLocaleName()));
    if (!format)
        return QString();
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}
} // namespace

QString formatDateInStyle(const QDateTime &date, DateStyle style, bool relative,
                          const std::optional<QString> &localeName)
{
    return formatWith(icuDateStyle(style, relative), icu::DateFormat::kNone, date, localeName);
}

QString formatShortDateTime(const QDateTime &date, const std::optional<QString> &localeName)
{
    return formatWith(icu::DateFormat::kShort, icu::DateFormat::kShort, date, localeName);
}

QString formatMediumTime(const QDateTime &date, const std::optional<QString> &localeName)
{
    return formatWith(icu::DateFormat::kNone, icu::DateFormat::kMedium, date, localeName);
}

// Asks for the same cached formatter as formatShortDateTime or, without time, a short non-relative
// formatDateInStyle, so the pattern is the one they write with.
QString shortStylePattern(bool withTime, const std::optional<QString> &localeName)
{
    const auto format = styleFormatter(icu::DateFormat::kShort,
                                       withTime ? icu::DateFormat::kShort : icu::DateFormat::kNone,
                                       localeName.value_or(currentLocaleName()));
    // createDateTimeInstance promises no more than a DateFormat, so the type is checked; the cast
    // also passes on the null of a failed creation.
    const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(format.get());
    if (!simple)
        return QString();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return fromIcu(pattern);
}

// Reads the text, then proves the reading by writing it back. "2025-1-5" cannot pass under
// "yyyy-MM-dd", which writes "2025-01-05".
std::optional<QDateTime> parseDate(const QString &text, const QString &pattern,
                                   const QString &localeName)
{
    const auto format = formatterFor(pattern, localeName);
    if (!format || text.isEmpty())
        return std::nullopt;
    icu::ParsePosition position(0);
    const UDate instant = format->parse(toIcu(text), position);
    // Reading may stop early without an error: "2025-01-31x" under "yyyy-MM-dd" ends at index 10
    // of 11 and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != int32_t(text.size()))
        return std::nullopt;
    const QDateTime result
        = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(instant)), Qt::LocalTime);
    // ICU lets a text end before trailing literals of the pattern; accept only a text that
    // the pattern writes back unchanged.
    if (formatDate(result, pattern, localeName) != text)
        return std::nullopt;
    return result;
}

QString localeName(const QLocale &locale)
{
    // QLocale names this one "C", so it is mapped by hand to ICU's POSIX locale.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return locale.name();
}

QString currentLocaleName()
{
    return localeName(QLocale());
}

namespace {
QStringList symbols(const icu::UnicodeString *list, int32_t count)
{
    QStringList result;
    for (int32_t i = 0; i < count; ++i)
        result += fromIcu(list[i]);
    return result;
}

std::unique_ptr<icu::DateFormatSymbols> symbolsOf(const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    auto result = std::make_unique<icu::DateFormatSymbols>(
        icu::Locale(localeName.toUtf8().constData()), status);
    if (U_FAILURE(status))
        return nullptr;
    return result;
}
} // namespace

namespace {
// One list of the locale's date symbols, read from its symbol table by `read`.
template<class Read>
QStringList symbolList(const QString &localeName, Read read)
{
    // Must live until symbols has copied the strings, as the list points into this object.
    const auto all = symbolsOf(localeName);
    if (!all)
        return QStringList();
    int32_t count = 0;
    const icu::UnicodeString *list = read(*all, count);
    return symbols(list, count);
}

using Symbols = icu::DateFormatSymbols;
} // namespace

QStringList monthSymbols(const QString &localeName)
{
    // FORMAT picks the form a name takes inside a date; some languages use another one when a
    // month stands alone.
    return symbolList(localeName, [](const Symbols &all, int32_t &count) {
        return all.getMonths(count, Symbols::FORMAT, Symbols::WIDE);
    });
}

QStringList quarterSymbols(const QString &localeName)
{
    return symbolList(localeName, [](const Symbols &all, int32_t &count) {
        return all.getQuarters(count, Symbols::FORMAT, Symbols::WIDE);
    });
}

QStringList shortMonthSymbols(const QString &localeName)
{
    return symbolList(localeName, [](const Symbols &all, int32_t &count) {
        return all.getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED);
    });
}

QStringList amPmSymbols(const QString &localeName)
{
    // AM comes first, then PM; this call takes no width or context.
    return symbolList(localeName,
                      [](const Symbols &all, int32_t &count) { return all.getAmPmStrings(count); });
}

} // namespace platform
