/*
 * Converts values to display text and typed text back to values, for dates, decimals, IBANs,
 * integers and Booleans. Most conversions to text start from textForm() or formatted(), and the
 * reverse ones read the typed text through textForm(). Parsing of dates and amounts is done here
 * first; the installed services add recognisers, the IBAN check and library settings. They are
 * fetched anew at each use and may be absent, so every use has a fallback.
 */
#include "Cocoa/qk-transformers.h"

#include "Cocoa/qk-regex.h"
#include "Cocoa/qk-transformer-services.h"
#include "Libs/Extensions/decimal-from-any.h"
#include "Libs/Extensions/locale-currency.h"
#include "Platform/Foundation/date-format.h"
#include "Platform/Foundation/number-format.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/QebKit/qeb-values.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>

using platform::Decimal;

platform::InstalledService<TransformerServices> &transformerServices()
{
    // Created on the first call, so installing services during start-up does not depend on the
    // order in which static objects are initialised.
    static platform::InstalledService<TransformerServices> slot;
    return slot;
}

namespace {

bool isNone(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool isDecimal(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Decimal>();
}

// The text form of any value; none for none.
QString textForm(const QVariant &value)
{
    if (isNone(value))
        return QString();
    // Decimal is a custom type that QVariant::toString() converts only with a registered
    // converter, so it is written out by its own method.
    if (isDecimal(value))
        return value.value<Decimal>().toString();
    return value.toString();
}

QString withoutBlanks(QString text)
{
    // Blanks inside the text go as well, so "1 234,50" becomes "1234,50"; other white space is
    // trimmed only at the ends.
    return text.remove(QLatin1Char(' ')).trimmed();
}

std::optional<QDateTime> startOfDay(QDate day)
{
    if (!day.isValid())
        return std::nullopt;
    // The first moment of the day in local time, which is not midnight where a clock change skips
    // it.
    return day.startOfDay();
}

// Day names that people type instead of a date.
std::optional<QDateTime> dateFromHumanString(const QString &text, const QDateTime &now)
{
    struct Word
    {
        const char16_t *text;
        int offset;
    };
    static constexpr std::array<Word, 6> words {{{u"today", 0},
                                                 {u"heute", 0},
                                                 {u"yesterday", -1},
                                                 {u"gestern", -1},
                                                 {u"tomorrow", 1},
                                                 {u"morgen", 1}}};
    const QString typed = text.trimmed();
    for (const Word &word : words) {
        // The whole trimmed text must be the word, in any case; the offset counts days from `now`.
        if (typed.compare(QStringView(word.text), Qt::CaseInsensitive) == 0)
            return startOfDay(now.date().addDays(word.offset));
    }
    return std::nullopt;
}

// Reads up to three numbers as day, month and year, filling in what was not typed from `now`. An
// impossible date gives none, which lets dateFromText() go on to the recogniser.
std::optional<QDateTime> dateFromNumbers(const QString &text, const QDateTime &now, bool monthFirst)
{
    // Separators and the second and third number are optional, so "15", "15.3" and "15/3/24" all
    // match.
    static const auto expression = QKRegex::regexWithPattern(
        QStringLiteral("^\\s*(\\d+)\\s*[\\,\\-\\\\\\'\\`\\\\./]?\\s*(\\d+)?\\s*[\\,\\-\\\\\\'\\`"
                       "\\\\./]?\\s*(\\d+)?"),
        QKRegex::defaultOptions, true);
    if (!expression->regex())
        return std::nullopt;
    const QRegularExpressionMatch match = expression->regex()->match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) {
        // Digit runs too long for a calendar read as 0, which makes no date.
        bool ok = false;
        // A group that took no part captures the empty text, which fails to convert as well; 0
        // therefore also means "not typed" below.
        const int value = match.captured(group).toInt(&ok);
        return ok ? value : 0;
    };
    const int a = number(1);
    const int b = number(2);
    int y = number(3);
    if (a < 1)
        return std::nullopt;
    const QDate today = now.date();
    // Short years reach at most 20 years ahead within the current century. In 2025 the limit is
    // 45: "45" becomes 2045 and "46" becomes 1946.
    if (y >= 1 && y <= 100) {
        const int century = today.year() / 100 * 100;
        const int rest = today.year() % 100;
        y = y <= rest + 20 ? century + y : century - 100 + y;
    }
    // A single number is a day of the current month; "31" in a month of 30 days gives none.
    if (b == 0)
        return startOfDay(QDate(today.year(), today.month(), a));
    const int day = monthFirst ? b : a;
    const int month = monthFirst ? a : b;
    if (y >= 1)
        return startOfDay(QDate(y, month, day));
    QDate date(today.year(), month, day);
    // Without a year, a day 8 or more days ahead is taken to be last year's. On 10 January 2025,
    // "17.1" stays in 2025, while "18.1" and "28.12" go to 2024.
    if (date.isValid() && date.daysTo(today) <= -8)
        date = QDate(today.year() - 1, month, day);
    return startOfDay(date);
}

} // namespace

// Dates

QVariant QKRelativeDateTransformer::transformedValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QDateTime)
        return QString();
    return platform::formatDateInStyle(value.toDateTime(), platform::DateStyle::mediumStyle, true);
}

QString QKShortDateTransformer::format(const QDateTime &date) const
{
    return platform::formatDateInStyle(date, platform::DateStyle::shortStyle, false);
}

QString QKLongDateTransformer::format(const QDateTime &date) const
{
    return QLocale().toString(date, QLocale::LongFormat);
}

QVariant QKShortDateTransformer::transformedValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return QString();
    return format(value.toDateTime());
}

QString QKShortDateTransformer::stringFromDate(const std::optional<QDateTime> &date)
{
    return date ? QKShortDateTransformer().transformedValue(QVariant(*date)).toString() : QString();
}

// The reading order is settled first and the parsing is left to dateFromText(), which takes the
// current time as an argument so that its result depends only on its arguments and the services.
QVariant QKShortDateTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (isNone(value))
        return {};
    // Typed dates are read in the order the field shows them, so that what is shown reads back
    // as the same day; the library's order only serves a form that shows no numeric day.
    bool monthFirst = false;
    if (const std::optional<bool> shown = shownMonthFirst()) {
        monthFirst = *shown;
    } else {
        const auto services = transformerServices().get();
        // Without services this is false, so the day is read first.
        monthFirst = services && services->dateMonthFirst();
    }
    const std::optional<QDateTime> date
        = dateFromText(textForm(value), QDateTime::currentDateTime(), monthFirst);
    return date ? QVariant(*date) : QVariant();
}

// Finds the order by formatting a known day with the same format() that shows real dates.
// "11/22/01" gives month first and "22.11.01" day first; a form that spells out the month contains
// no "11" and gives none.
std::optional<bool> QKShortDateTransformer::shownMonthFirst() const
{
    // A probe day whose day and month numbers cannot be mistaken for each other or the year.
    const QString shown = format(QDateTime(QDate(2001, 11, 22), QTime(12, 0), Qt::LocalTime));
    const qsizetype month = shown.indexOf(u"11");
    const qsizetype day = shown.indexOf(u"22");
    if (month < 0 || day < 0)
        return std::nullopt;
    return month < day;
}

// Tries the cheapest and most certain reading first: day words, then numbers, then the recogniser.
// "2025-01-31" matches as numbers but would make 2025 the day or the month, so it falls through to
// the recogniser.
std::optional<QDateTime> QKShortDateTransformer::dateFromText(const QString &text,
                                                              const QDateTime &now, bool monthFirst)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (auto named = dateFromHumanString(text, now))
        return named;
    if (auto numeric = dateFromNumbers(text, now, monthFirst))
        return numeric;
    const auto services = transformerServices().get();
    if (!services)
        return std::nullopt;
    const std::optional<QDateTime> found = services->firstDateInText(text, monthFirst);
    if (!found)
        return std::nullopt;
    // The recogniser's time of day is dropped, so all three ways return the start of a day.
    return startOfDay(found->date());
}

// Decimals

QString QKDecimalTransformer::formatted(const QVariant &value) const
{
    if (isNone(value))
        return QString();
    QEB_ASSERT(isDecimal(value), QStringLiteral("Only decimals supported"));
    const std::optional<Decimal> number = vqDecimalNumberFromAny(value);
    if (!number)
        return QString();
    return formatNumber(*number);
}

QString QKDecimalTransformer::formatNumber(const Decimal &number) const
{
    return platform::formatDecimal(number, myFormatString());
}

QVariant QKDecimalTransformer::transformedValue(const QVariant &value) const
{
    return formatted(value);
}

// Takes the first number in the text and treats its last "." or "," as the decimal separator,
// whatever the locale. "1.234,50 EUR" gives 1234.50, and "1,234" gives 1.234.
std::optional<Decimal> QKDecimalTransformer::decimalFromText(const QString &text)
{
    // Blanks must go before the search, because the expression stops at one and "1 234" would read
    // as 1.
    const QString compact = withoutBlanks(text);
    if (compact.isEmpty())
        return std::nullopt;
    static const auto expression = QKRegex::regexWithPattern(
        QStringLiteral("[\\+\\-]?[\\d\\'\\,\\.]+"), QKRegex::defaultOptions, true);
    const QStringList matches = expression->allStringMatchesinString(compact);
    if (matches.isEmpty())
        return std::nullopt;
    QString number = matches.first();
    number.remove(QLatin1Char('\'')).replace(QLatin1Char(','), QLatin1Char('.'));
    QStringList pieces = number.split(QLatin1Char('.'));
    // All pieces but the last are joined without separators: "1", "234" and "50" become "1234.50".
    if (pieces.size() >= 2) {
        const QString last = pieces.takeLast();
        number = pieces.join(QString()) + QLatin1Char('.') + last;
    }
    std::optional<Decimal> result = Decimal::fromString(number);
    // Not-a-number counts as no number, so callers have a single failure case to handle.
    if (result && result->isNaN())
        return std::nullopt;
    return result;
}

QVariant QKDecimalTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<Decimal> number = decimalFromText(textForm(value));
    return number ? QVariant::fromValue(*number) : QVariant();
}

QString QKAmountTransformer::stringFromAmount(const std::optional<Decimal> &amount)
{
    if (!amount)
        return QString();
    // Going through transformedValue() keeps this text equal to the one shown for a variant.
    return QKAmountTransformer().transformedValue(QVariant::fromValue(*amount)).toString();
}

QVariant QKAmountMagicTransformer::transformedValue(const QVariant &value) const
{
    // Accepts the map that reverseTransformedValue() makes as well as a bare number. A map without
    // "value" yields an invalid variant and so the empty text.
    if (value.typeId() == QMetaType::QVariantMap)
        return formatted(value.toMap().value(QStringLiteral("value")));
    return formatted(value);
}

// Returns one of two shapes: a bare number when no currency is known, or a map of number and
// currency code. Callers have to handle both.
QVariant QKAmountMagicTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QVariant number = QKDecimalTransformer::reverseTransformedValue(value);
    if (isNone(number))
        return {};
    const auto services = transformerServices().get();
    if (!services)
        return number;
    // The recogniser gets the typed text, not the parsed number, which has already lost the
    // currency.
    const std::optional<QString> code
        = services->firstCurrencyCode(textForm(value), services->defaultCurrency());
    if (!code || code->isEmpty())
        return number;
    return QVariantMap {{QStringLiteral("value"), number}, {QStringLiteral("currencyCode"), *code}};
}

QVariant QKAmountDefaultCurrencyTransformer::transformedValue(const QVariant &value) const
{
    const auto services = transformerServices().get();
    // Without services the code is empty and the amount is still formatted.
    const QString code = services ? services->defaultCurrency() : QString();
    return vqMoneyText(formatted(value), code);
}

namespace {
const Decimal &hundred()
{
    static const Decimal value = *Decimal::fromString(u"100");
    return value;
}
} // namespace

QString QKPercentTransformer::formatNumber(const Decimal &number) const
{
    // The pattern "0.00%" multiplies by 100; written out, so that the exact decimal is
    // formatted and the sign goes before the number.
    return platform::formatDecimal(number * hundred(), QStringLiteral("0.00")) + QLatin1Char('%');
}

// The inverse of formatNumber(): "19 %" is read as 19, since the sign is not part of the number,
// and stored as 0.19.
QVariant QKPercentTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<Decimal> number = decimalFromText(textForm(value));
    if (!number)
        return {};
    return QVariant::fromValue(*number / hundred());
}

// Texts, integers, Booleans

namespace {
// Used in both directions, so shown and stored forms agree: "de89 3704" becomes "DE893704".
QString normalizedIBAN(const QVariant &value)
{
    return textForm(value).toUpper().remove(QLatin1Char(' '));
}
} // namespace

QVariant QKIBANTransformer::transformedValue(const QVariant &value) const
{
    return normalizedIBAN(value);
}

QVariant QKIBANTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString iban = normalizedIBAN(value);
    const auto services = transformerServices().get();
    // A failed check discards the typed text and returns an empty one, not an invalid variant.
    if (services && !services->validateIBAN(iban))
        return QString();
    return iban;
}

QVariant QKUppercaseTransformer::transformedValue(const QVariant &value) const
{
    return textForm(value).toUpper();
}

QVariant QKStringTransformer::transformedValue(const QVariant &value) const
{
    return textForm(value);
}

QVariant QKIntegerNumberTransformer::transformedValue(const QVariant &value) const
{
    return textForm(value);
}

QVariant QKIntegerNumberTransformer::reverseTransformedValue(const QVariant &value) const
{
    // Only the start of the text counts: "12.9" and "12 items" both give 12.
    static const QRegularExpression leadingInteger(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingInteger.match(textForm(value));
    bool ok = false;
    const qlonglong number = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    // Text without a leading integer and a number beyond 64 bits both give 0, so callers cannot
    // tell them from a typed 0.
    return QVariant::fromValue<qlonglong>(ok ? number : 0);
}

QVariant QKYESTransformer::transformedValue(const QVariant &value) const
{
    // Testing for none first keeps such values away from isTrue(); none counts as false here.
    return !isNone(value) && platform::isTrue(value);
}

QVariant QKNOTransformer::transformedValue(const QVariant &value) const
{
    // The exact opposite of QKYESTransformer, so none gives true.
    return isNone(value) || !platform::isTrue(value);
}
