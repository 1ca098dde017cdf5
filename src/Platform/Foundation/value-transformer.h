#pragma once

#include <QVariant>

namespace platform {

// Converts between a stored value and what a control shows (forward) and back (reverse), for
// bindings and for one-off conversions. An invalid QVariant is "no value". Stateless
// transformers may be shared; each is used on one thread at a time.
class ValueTransformer
{
public:
    virtual ~ValueTransformer() = default;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    // No value unless the transformer reads back.
    virtual QVariant reverseTransformedValue(const QVariant &) const { return {}; }
    virtual bool allowsReverseTransformation() const { return false; }
};

} // namespace platform
