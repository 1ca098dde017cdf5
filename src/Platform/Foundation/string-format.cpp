/*
 * Expands a printf-like pattern with QVariant arguments and locale-aware numbers. formatString()
 * parses each conversion into a Specifier, convert() turns the argument into text with its sign,
 * and padded() then brings that text to the width. With "%+06.1f" and 3.14 in an English locale,
 * convert() gives "+3.1" and padded() gives "+003.1". Conversions that cannot be filled stay in
 * the output as written.
 */
#include "Platform/Foundation/string-format.h"

#include <cmath>

namespace platform {

namespace {

// One parsed conversion. Width 0 means no minimum and precision -1 means none was given, while "."
// without digits gives 0. The floating-point conversions are the ones that use precision.
struct Specifier
{
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool zeroPad = false;
    bool alternate = false;
    bool grouping = false;
    int width = 0;
    int precision = -1;
    char16_t conversion = 0;
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Moves `i` past the digits and returns 0 if there are none. The cap at 100000 keeps long digit
// runs from overflowing int and limits how much padding a pattern can ask for.
int readNumber(QStringView text, qsizetype &i)
{
    int value = 0;
    while (i < text.size() && isDigit(text[i])) {
        value = qMin(value * 10 + (text[i].unicode() - u'0'), 100000);
        ++i;
    }
    return value;
}

QString describe(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("(null)");
    // Handled apart because QVariant would write "true" or "false".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Float:
    case QMetaType::Double:
        // The shortest form that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

// Cuts fractions toward zero, so -2.7 gives -2; infinity and NaN give 0. The bounds lie just
// inside the 64-bit range, because casting a double beyond it is undefined.
qlonglong integerOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = std::trunc(value.toDouble());
        if (!std::isfinite(number))
            return 0;
        return qlonglong(qBound(-9.2e18, number, 9.2e18));
    }
    return value.toLongLong();
}

// Negative digits already carry their sign from the locale. For the others "+" wins over the
// blank.
QString withSign(QString digits, bool negative, const Specifier &specifier, const QLocale &locale)
{
    if (negative)
        return digits;
    if (specifier.plus)
        return locale.positiveSign() + digits;
    if (specifier.space)
        return QLatin1Char(' ') + digits;
    return digits;
}

bool isNumeric(char16_t conversion)
{
    return conversion != u'@' && conversion != u's' && conversion != u'S' && conversion != u'c';
}

QString convert(const Specifier &specifier, const QVariant &value, const QLocale &baseLocale)
{
    QLocale locale = baseLocale;
    QLocale::NumberOptions options = baseLocale.numberOptions();
    // The apostrophe flag alone decides on grouping, whatever the caller's locale says: in English
    // "%'d" writes 1234567 as "1,234,567" and "%d" as "1234567".
    if (specifier.grouping)
        options &= ~QLocale::NumberOptions(QLocale::OmitGroupSeparator);
    else
        options |= QLocale::OmitGroupSeparator;
    locale.setNumberOptions(options);

    switch (specifier.conversion) {
    case u'@':
    case u's':
    case u'S':
        return describe(value);
    case u'c':
        return QString(QChar(char16_t(value.toUInt())));
    case u'd':
    case u'i': {
        const qlonglong number = integerOf(value);
        return withSign(locale.toString(number), number < 0, specifier, locale);
    }
    case u'u':
        // A negative value wraps to its unsigned 64-bit form, so -1 gives 18446744073709551615.
        return withSign(locale.toString(qulonglong(integerOf(value))), false, specifier, locale);
    case u'x':
    case u'X':
    case u'o': {
        const int base = specifier.conversion == u'o' ? 8 : 16;
        // Hexadecimal and octal digits do not follow the locale. With "#", 255 gives "0xff" and
        // octal 8 gives "010", while zero gets no prefix.
        QString digits = QString::number(qulonglong(integerOf(value)), base);
        if (specifier.conversion == u'X')
            digits = digits.toUpper();
        if (specifier.alternate && digits != QLatin1String("0"))
            digits.prepend(specifier.conversion == u'o'       ? QStringLiteral("0")
                               : specifier.conversion == u'x' ? QStringLiteral("0x")
                                                              : QStringLiteral("0X"));
        return digits;
    }
    // Reached by f, F, e, E, g and G; "F" is formatted like "f".
    default: {
        const double number = value.toDouble();
        char format = 'f';
        switch (specifier.conversion) {
        case u'e':
            format = 'e';
            break;
        case u'E':
            format = 'E';
            break;
        case u'g':
            format = 'g';
            break;
        case u'G':
            format = 'G';
            break;
        default:
            break;
        }
        int precision = specifier.precision < 0 ? 6 : specifier.precision;
        // As in printf, a precision of 0 counts as 1 significant digit for "g".
        if ((format == 'g' || format == 'G') && precision == 0)
            precision = 1;
        QString digits = locale.toString(number, format, precision);
        // The locale writes its own exponent sign; the pattern's case decides.
        if (format != 'f')
            digits.replace(locale.exponential(),
                           format == 'E' || format == 'G' ? QStringLiteral("E")
                                                          : QStringLiteral("e"),
                           Qt::CaseInsensitive);
        return withSign(digits, std::signbit(number), specifier, locale);
    }
    }
}

// Width is counted in UTF-16 units and longer text is not cut. Left alignment takes precedence
// over zero padding, which applies to numbers alone.
QString padded(QString text, const Specifier &specifier, const QLocale &locale)
{
    const qsizetype missing = specifier.width - text.size();
    if (missing <= 0)
        return text;
    if (specifier.leftAlign)
        return text + QString(missing, QLatin1Char(' '));
    if (specifier.zeroPad && isNumeric(specifier.conversion)) {
        // Zeros go between sign and digits: "-42" at width 5 lacks 2 characters and becomes
        // "-0042".
        qsizetype signLength = 0;
        for (const QString &sign :
             {locale.negativeSign(), locale.positiveSign(), QStringLiteral(" ")}) {
            if (!sign.isEmpty() && text.startsWith(sign)) {
                signLength = sign.size();
                break;
            }
        }
        return text.insert(signLength, locale.zeroDigit().repeated(missing));
    }
    return QString(missing, QLatin1Char(' ')) + text;
}

// The accepted letters. One added here also needs a case in convert(), or it is formatted as a
// floating-point number, and isNumeric() must exclude it if it yields text.
constexpr QStringView conversions = u"@sSdiuxXocfFeEgG";

} // namespace

QString formatString(QStringView pattern, const QVariantList &arguments, const QLocale &locale)
{
    QString out;
    out.reserve(pattern.size());
    qsizetype nextArgument = 0;
    qsizetype i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != QLatin1Char('%')) {
            out.append(pattern[i++]);
            continue;
        }
        const qsizetype start = i++;
        if (i < pattern.size() && pattern[i] == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }

        Specifier specifier;
        qsizetype position = -1;
        {
            // Looks ahead on a copy of the index: digits count as an argument position only if "$"
            // follows. Otherwise `i` stays put and they are read again below as flags and width.
            qsizetype j = i;
            const int number = readNumber(pattern, j);
            if (j > i && j < pattern.size() && pattern[j] == QLatin1Char('$') && number > 0) {
                position = number - 1;
                i = j + 1;
            }
        }
        // Flags may come in any order and repeat. The first other character ends the loop without
        // being consumed, so in "%05d" the 0 is a flag and the 5 is left for the width.
        for (bool flag = true; flag && i < pattern.size();) {
            switch (pattern[i].unicode()) {
            case u'-':
                specifier.leftAlign = true;
                break;
            case u'+':
                specifier.plus = true;
                break;
            case u' ':
                specifier.space = true;
                break;
            case u'0':
                specifier.zeroPad = true;
                break;
            case u'#':
                specifier.alternate = true;
                break;
            case u'\'':
                specifier.grouping = true;
                break;
            default:
                flag = false;
                continue;
            }
            ++i;
        }
        specifier.width = readNumber(pattern, i);
        if (i < pattern.size() && pattern[i] == QLatin1Char('.')) {
            ++i;
            specifier.precision = readNumber(pattern, i);
        }
        // Length modifiers are skipped, as the QVariant knows its own type.
        while (i < pattern.size() && QStringView(u"hlqLztj").contains(pattern[i]))
            ++i;

        const bool known = i < pattern.size() && conversions.contains(pattern[i]);
        const qsizetype index = position >= 0 ? position : nextArgument;
        // An unknown letter is not consumed here; the main loop looks at it next, so a "%" in that
        // place can start a new conversion. A known letter without an argument is copied along
        // with its conversion.
        if (!known || index >= arguments.size()) {
            if (known)
                ++i;
            out.append(pattern.mid(start, i - start));
            continue;
        }
        specifier.conversion = pattern[i++].unicode();
        // Numbered conversions leave the running index alone: "%2$@ %@" writes the second argument
        // and then the first.
        if (position < 0)
            ++nextArgument;
        out.append(padded(convert(specifier, arguments.at(index), locale), specifier, locale));
    }
    return out;
}

} // namespace platform
