/*
 * Brings three digits to six by doubling, then reads two digits per component and gives up at the
 * first bad one.
 */
#include "Libs/UI/hex-color.h"

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // Negative, since 0 is itself a digit's value.
    return -1;
}
} // namespace

std::optional<QColor> vqColorFromHexString(const QString &text, qreal alpha)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits)
            doubled += QString(2, c);
        digits = doubled;
    }
    if (digits.size() != 6)
        return std::nullopt;
    qreal components[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(digits.at(i * 2));
        const int low = hexDigit(digits.at(i * 2 + 1));
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make 0 to 255, scaled to 0 to 1: "80" is 8 * 16 + 0 = 128, about 0.502.
        components[i] = (high * 16 + low) / 255.0;
    }
    return QColor::fromRgbF(components[0], components[1], components[2], alpha);
}
