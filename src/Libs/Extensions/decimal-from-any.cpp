/*
 * Sorts a loosely typed value by its JSON kind and converts it accordingly, keeping "no value"
 * (nothing) apart from "a value that is no number" (not-a-number).
 */
#include "Libs/Extensions/decimal-from-any.h"

#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"

std::optional<platform::Decimal> vqDecimalNumberFromAny(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    case VqJSONKind::absent:
        return std::nullopt;
    case VqJSONKind::text:
        // Reads the variant's storage directly, without a copy; this relies on the text kind being
        // reported only for variants that hold a QString.
        return platform::Decimal::fromLeadingNumber(
            *static_cast<const QString *>(value.constData()));
    case VqJSONKind::decimal:
    case VqJSONKind::boolean:
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
    case VqJSONKind::floating:
        if (std::optional<platform::Decimal> decimal = vqJSONDecimalValue(value))
            return decimal;
        return platform::Decimal::notANumber(); // an infinite or NaN double
    default:
        vqLog().warning(QStringLiteral("vqDecimalNumberFromAny: Unsupported type ")
                        + vqTypeName(value) + QStringLiteral(" for value=")
                        + vqValueDescription(value));
        return std::nullopt;
    }
}
