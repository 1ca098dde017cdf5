#include "Cocoa/qk-amount-transformer.h"

#include "Libs/Extensions/decimal-from-any.h"
#include "Platform/QebKit/qeb-log.h"

#include <QLocale>
#include <QRegularExpression>

using platform::Decimal;

QString QKAmountTransformer::transformedValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    QEB_ASSERT(value.metaType() == QMetaType::fromType<Decimal>(),
               QStringLiteral("QKAmountTransformer expects a decimal number"));
    return stringFromAmount(vqDecimalNumberFromAny(value));
}

QString QKAmountTransformer::stringFromAmount(const std::optional<Decimal> &amount)
{
    if (!amount)
        return QString();
    if (amount->isNaN())
        return QStringLiteral("NaN");
    const QLocale locale;
    const QString plain = amount->rounded(2, Decimal::RoundingMode::bankers).toString();
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? digits : digits.left(dot);
    const QString fraction = (dot < 0 ? QString() : digits.mid(dot + 1)).leftJustified(2, u'0');

    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += whole.at(i);
    }
    QString text = grouped + locale.decimalPoint() + fraction;
    if (negative && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.prepend(locale.negativeSign());
    return text;
}
