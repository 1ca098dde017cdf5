/*
 * Turns rates into text in three forms: a trimmed percent text for display, a whole-number key for
 * tax rates, and a plain number description that also covers NaN and infinity. The first two fall
 * back on the third for values they cannot express.
 */
#include "Database/Schema/vq-rate-formatter.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

constexpr int maximumPercentFractionDigits = 4;

QString percentText(double value)
{
    QString text = QLocale::c().toString(value, 'f', maximumPercentFractionDigits);
    // Zeros are cut only after a decimal point: "19.0000" becomes "19", "7.7000" becomes "7.7".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // Rounding may leave "-0", which a formatter writes as "0" would not; keep the sign off.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

} // namespace

std::optional<QString> VqRateFormatter::stringFromNumber(double value) const
{
    if (!std::isfinite(value))
        return std::nullopt;
    return percentText(value);
}

const VqRateFormatter &vqPercentFormatter()
{
    static const VqRateFormatter formatter(VqRateFormatter::Kind::percentText);
    return formatter;
}

QString vqPercentText(double rate)
{
    return vqPercentFormatter().stringFromNumber(rate).value_or(vqNumberDescription(rate));
}

// The key is the rate times 10000, rounded: 19 gives "190000", 7.7 gives "77000". Rounding absorbs
// the float error of the product, and the bound below keeps the cast within qint64.
QString taxRateKey(double rate)
{
    const float scaled = static_cast<float>(rate) * 10000.0f;
    const float rounded = std::round(scaled);
    // Keys are shared by every device of a library: ASCII digits whatever the user's locale.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.0e15f)
        return vqNumberDescription(rate);
    return QString::number(static_cast<qint64>(rounded));
}

QString vqNumberDescription(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // 17 - 2 = 15 significant digits hide binary noise: 0.1 + 0.2 reads "0.3". A whole 19 becomes
    // "19.0", while "1e+20" stays as it is.
    QString text = QString::number(value, 'g', std::numeric_limits<double>::max_digits10 - 2);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}
