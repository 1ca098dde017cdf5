/*
 * Writes decimals as text through ICU and reports a locale's number marks. formatDecimal takes a
 * formatter from a per-thread cache, hands it the value as a digit string and converts the result
 * back to a QString. Its failures end as empty text, while numberMarks falls back to fixed marks
 * and builds its symbols anew on each call.
 */
#include "Platform/Foundation/number-format.h"

#include "Platform/Foundation/date-format.h"

#include <QHash>
#include <memory>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    // Both types hold UTF-16 units, so the buffer is copied as it is, with its length because it
    // need not end in a null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// ICU formatters are not safe to share between threads; each thread keeps the few it uses.
std::shared_ptr<icu::DecimalFormat> formatterFor(const QString &pattern, const QString &locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::DecimalFormat>> cache;
    // The null character keeps pattern and locale apart, so two different pairs cannot run
    // together into one key.
    const QString key = pattern + QChar(0) + locale;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();
    UErrorCode status = U_ZERO_ERROR;
    auto *symbols = new icu::DecimalFormatSymbols(icu::Locale(locale.toUtf8().constData()), status);
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()),
                                        int32_t(pattern.size()));
    // The format adopts the symbols, also when it fails.
    auto format = std::make_shared<icu::DecimalFormat>(icuPattern, symbols, status);
    // A failure is not cached, so a bad pattern is parsed again on each call.
    if (U_FAILURE(status))
        return nullptr;
    // Ties go to the even digit: with "0.00", 0.125 gives 0.12 and 0.135 gives 0.14.
    format->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    // Bounds the cache at 32 formatters per thread by emptying it whole; shared pointers already
    // handed out stay valid.
    if (cache.size() >= 32)
        cache.clear();
    cache.insert(key, format);
    return format;
}

} // namespace

QString formatDecimal(const Decimal &value, const QString &pattern,
                      const std::optional<QString> &localeName)
{
    if (value.isNaN())
        return QString();
    const auto format = formatterFor(pattern, localeName.value_or(currentLocaleName()));
    if (!format)
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray digits = value.toString().toLatin1();
    const icu::Formattable number(icu::StringPiece(digits.constData(), int32_t(digits.size())),
                                  status);
    if (U_FAILURE(status))
        return QString();
    icu::UnicodeString text;
    icu::FieldPosition position;
    format->format(number, text, position, status);
    return U_FAILURE(status) ? QString() : fromIcu(text);
}

NumberMarks numberMarks(const std::optional<QString> &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(
        icu::Locale(localeName.value_or(currentLocaleName()).toUtf8().constData()), status);
    if (U_FAILURE(status))
        return {QStringLiteral("."), QStringLiteral(","), QStringLiteral("-")};
    return {fromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)),
            fromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)),
            fromIcu(symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol))};
}

} // namespace platform
