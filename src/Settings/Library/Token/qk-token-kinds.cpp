#include "Settings/Library/Token/qk-token-kinds.h"

#include "Cocoa/qk-transformers.h"
#include "Libs/Extensions/decimal-from-any.h"
#include "Libs/Extensions/value-description.h"
#include "Platform/Foundation/date-format.h"
#include "Platform/Foundation/qeb-text.h"
#include "Platform/Store/text-collation.h"
#include "Settings/Library/Token/template-key-value.h"

#include <QDateTime>
#include <algorithm>
#include <unicode/ucurr.h>

using platform::Decimal;

namespace {

// Covers both a variant without a type and one that has a type but holds no value.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// ---- Dates

struct DatePattern
{
    QStringView option;
    QStringView pattern;
};

// Unicode date patterns. For 5 March they stand for "03" as the month, "05" as the day and "01" as
// the quarter; EEEE is the full weekday name. "iso" has no row because it is the fallback of
// datePatternFor().
constexpr DatePattern datePatterns[] = {
    {u"year", u"yyyy"}, {u"month", u"MM"},     {u"day", u"dd"},
    {u"week", u"ww"},   {u"weekday", u"EEEE"}, {u"quarter", u"qq"},
};

// Names in the user's language, digits and calendar as in an ISO date, whatever the locale.
QString datePatternLocale()
{
    // The keywords after "@" override the locale's own calendar and digits; without them the year
    // or its digits could differ from an ISO date in some locales.
    return platform::currentLocaleName() + QStringLiteral("@calendar=gregorian;numbers=latn");
}

QString datePatternFor(const std::optional<QString> &option)
{
    if (option) {
        for (const DatePattern &entry : datePatterns) {
            if (entry.option == *option)
                return entry.pattern.toString();
        }
    }
    return QStringLiteral("yyyy-MM-dd");
}

// ---- Currencies

std::optional<QString> currencyDisplayName(const QString &code, UCurrNameStyle style)
{
    // ICU takes a three-letter ISO 4217 code here, so text of another length is turned away before
    // the call.
    if (code.size() != 3)
        return std::nullopt;
    const std::u16string units = code.toStdU16String();
    const QByteArray locale = platform::currentLocaleName().toUtf8();
    // Must start out as success: ICU functions return at once when handed a failure status.
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar *name = ucurr_getName(units.c_str(), locale.constData(), style, &isChoiceFormat,
                                      &length, &status);
    if (U_FAILURE(status) || !name)
        return std::nullopt;
    // Copies the name while `units` is still alive, because ICU returns the pointer it was given
    // when it knows no name for the code. The cast holds as both types are UTF-16 units.
    return QString(reinterpret_cast<const QChar *>(name), length);
}

// ---- Amounts

std::optional<Decimal> amountAt(const QVariant &object, const QString &keyPath)
{
    return vqDecimalNumberFromAny(qkValueForKeyPath(object, keyPath));
}

std::optional<QString> flooredText(const std::optional<Decimal> &amount)
{
    if (!amount || amount->isNaN())
        return std::nullopt;
    // Drops the cents without rounding up: 119.90 becomes 119.
    return amount->rounded(0, Decimal::RoundingMode::down).toString();
}

QString sampleCurrencyCode()
{
    return qkTokenSampleSettings().currencyCode.value_or(QStringLiteral("EUR"));
}

} // namespace

// ---- QKTokenDate

std::optional<QString> QKTokenDate::stringForValue(const QVariant &value,
                                                   const std::optional<QString> &option) const
{
    if (isAbsent(value))
        return std::nullopt;
    // A value that is not a date and time is described as it is, so the token still shows
    // something.
    if (value.typeId() != QMetaType::QDateTime)
        return vqValueDescription(value);
    // An empty optional equals no text, so without an option both comparisons fail and the ISO
    // pattern is used.
    if (option == u"short")
        return vqTransformedValue<QKShortDateTransformer>(value).toString();
    if (option == u"relative")
        return vqTransformedValue<QKRelativeDateTransformer>(value).toString();
    return platform::formatDate(value.toDateTime(), datePatternFor(option), datePatternLocale());
}

QList<QKTokenOption> QKTokenDate::options() const
{
    return optionsFromFormats({{QStringLiteral("iso"), QStringLiteral("ISO: %@")},
                               {QStringLiteral("short"), QStringLiteral("Localized: %@")},
                               {QStringLiteral("year"), QStringLiteral("Year: %@")},
                               {QStringLiteral("month"), QStringLiteral("Month: %@")},
                               {QStringLiteral("day"), QStringLiteral("Day: %@")},
                               {QStringLiteral("week"), QStringLiteral("Week: %@")},
                               {QStringLiteral("weekday"), QStringLiteral("Weekday: %@")},
                               {QStringLiteral("quarter"), QStringLiteral("Quarter: %@")}},
                              true);
}

QVariant QKTokenDate::sampleValue() const
{
    return QDateTime::currentDateTime();
}

// ---- QKTokenCurrency

std::optional<QString> QKTokenCurrency::stringForValue(const QVariant &value,
                                                       const std::optional<QString> &option) const
{
    if (isAbsent(value))
        return std::nullopt;
    // The code doubles as the fallback below: a code that is not three characters long, or a
    // failed lookup, shows the code itself.
    const QString code = vqValueDescription(value);
    if (option == nameOption)
        return currencyDisplayName(code, UCURR_LONG_NAME).value_or(code);
    if (option == symbolOption)
        return currencyDisplayName(code, UCURR_SYMBOL_NAME).value_or(code);
    return code;
}

QList<QKTokenOption> QKTokenCurrency::options() const
{
    return optionsFromFormats({{QStringLiteral("default"), QStringLiteral("Default: %@")},
                               {nameOption.toString(), QStringLiteral("Name: %@")},
                               {symbolOption.toString(), QStringLiteral("Symbol: %@")}},
                              true);
}

QVariant QKTokenCurrency::sampleValue() const
{
    return QStringLiteral("EUR");
}

// ---- QKTokenAmount, QKTokenNet, QKTokenTax

std::optional<QString> QKTokenAmount::stringForValue(const QVariant &value,
                                                     const std::optional<QString> &option) const
{
    // The value is not a number but an object that holds two amounts, one under originalKey() and
    // one under normalizedKey(); the option picks the amount and whether its cents are dropped.
    if (option == u"original")
        return QKAmountTransformer::stringFromAmount(amountAt(value, originalKey()));
    if (option == u"originalFloor")
        return flooredText(amountAt(value, originalKey()));
    if (option == u"normalizedFloor")
        return flooredText(amountAt(value, normalizedKey()));
    // Reached for "normalized", for no option and for an unknown one.
    return QKAmountTransformer::stringFromAmount(amountAt(value, normalizedKey()));
}

QList<QKTokenOption> QKTokenAmount::options() const
{
    // The normalised amount is labelled with the currency code itself, such as "EUR".
    const QString currency = sampleCurrencyCode();
    return {
        {QStringLiteral("normalized"), currency},
        {QStringLiteral("original"), QStringLiteral("Original")},
        {QStringLiteral("normalizedFloor"),
         QStringLiteral("Original (without cents, %1)").arg(currency)},
        {QStringLiteral("originalFloor"), QStringLiteral("Original (without cents)")},
    };
}

QVariant QKTokenAmount::sampleAmounts(const char *amount) const
{
    // The result is dereferenced unchecked, so the argument must be a valid decimal literal. Both
    // keys get the same amount, which makes the original and normalised options show equal
    // samples.
    const QVariant value = QVariant::fromValue(*Decimal::fromString(std::string_view(amount)));
    return QVariantMap {{originalKey(), value}, {normalizedKey(), value}};
}

QVariant QKTokenAmount::sampleValue() const
{
    // The three samples fit together: 100.00 net plus 19.00 tax make 119.00.
    return sampleAmounts("119.00");
}

QVariant QKTokenNet::sampleValue() const
{
    return sampleAmounts("100.00");
}

QVariant QKTokenTax::sampleValue() const
{
    return sampleAmounts("19.00");
}

// ---- QKTokenUID

std::optional<QString> QKTokenUID::stringForValue(const QVariant &value,
                                                  const std::optional<QString> &option) const
{
    if (isAbsent(value))
        return std::nullopt;
    const QString uid = vqValueDescription(value);
    // For the sample value below, the last six characters are "d4027e".
    if (option == u"short")
        return platform::lastCharacters(uid, 6);
    return uid;
}

QList<QKTokenOption> QKTokenUID::options() const
{
    return optionsFromFormats({{QStringLiteral("long"), QStringLiteral("Long: %@")},
                               {QStringLiteral("short"), QStringLiteral("Short: %@")}},
                              true);
}

QVariant QKTokenUID::sampleValue() const
{
    return QStringLiteral("08105834d80b4c6c9cf5027b6cd4027e");
}

// ---- QKTokenCounter

std::optional<QString> QKTokenCounter::stringForValue(const QVariant &value,
                                                      const std::optional<QString> &option) const
{
    if (isAbsent(value))
        return std::nullopt;
    // Stays empty for a string, even one made of digits, so that text is shown unchanged and not
    // padded. Decimal needs its own branch because it is not one of Qt's built-in number types.
    std::optional<qint64> number;
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        number = value.value<Decimal>().toInt64();
    } else if (value.typeId() != QMetaType::QString) {
        bool isNumber = false;
        number = value.toLongLong(&isNumber);
        if (!isNumber)
            number.reset();
    }
    if (!number)
        return vqValueDescription(value);
    // The option is the minimum number of digits: 42 with "5" gives "00042", while 12345 with "3"
    // stays whole. No option or one that is not a number gives 0, which, like "1", means no
    // padding.
    const int width = option ? option->toInt() : 0;
    if (width >= 2 && width <= 10)
        return QStringLiteral("%1").arg(*number, width, 10, QLatin1Char('0'));
    return QString::number(*number);
}

QList<QKTokenOption> QKTokenCounter::options() const
{
    QList<std::pair<QString, QString>> formats;
    // The widths offered must stay within the range that stringForValue() accepts; a larger one
    // would be shown unpadded.
    for (int width = 1; width <= 10; ++width)
        formats.append({QString::number(width), QStringLiteral("%@")});
    return optionsFromFormats(formats, true);
}

QVariant QKTokenCounter::sampleValue() const
{
    return qkTokenSampleSettings().referenceCounter.value_or(1);
}

// ---- QKTokenTags

std::optional<QString> QKTokenTags::stringForValue(const QVariant &value,
                                                   const std::optional<QString> &) const
{
    QStringList titles;
    // An absent value leaves the list empty, and joining it gives an empty string rather than no
    // text.
    if (!isAbsent(value)) {
        const bool isList
            = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
        // A single tag is wrapped in a list so that both shapes take the same path. Tags without a
        // title are left out, so they add no stray space.
        const QVariantList tags = isList ? value.toList() : QVariantList {value};
        for (const QVariant &tag : tags) {
            const QVariant title = qkValueForKeyPath(tag, QStringLiteral("title"));
            if (!isAbsent(title))
                titles.append(vqValueDescription(title));
        }
    }
    // Sorting by the user's collation makes the text independent of the order in which the tags
    // arrive.
    std::sort(titles.begin(), titles.end(), [](const QString &a, const QString &b) {
        return platform::compareLocalized(a, b, true) < 0;
    });
    return titles.join(QLatin1Char(' '));
}

QVariant QKTokenTags::sampleValue() const
{
    return sample().value(QStringLiteral("vqTags"));
}
