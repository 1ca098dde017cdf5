/*
 * Peels optional layers off a QVariant by mutual recursion with the header's template.
 */
#include "Libs/Extensions/unwrap-optional.h"

QVariant vqUnwrapOptional(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<std::optional<QVariant>>())
        return value;
    return vqUnwrapOptional(value.value<std::optional<QVariant>>());
}
