/*
 * Both entries end in one formatting step: a variant is checked for its type, converted to an
 * optional decimal and handed to the optional form, so a conversion that finds no number also
 * gives the empty text.
 */
#include "Cocoa/qk-amount-transformer.h"

#include "Libs/Extensions/decimal-from-any.h"
#include "Platform/Foundation/number-format.h"
#include "Platform/Foundation/qeb-log.h"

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
    return platform::formatDecimal(*amount, QStringLiteral("#,##0.00"));
}
