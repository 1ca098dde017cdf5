#pragma once

#include <QVariant>
#include <optional>

// Flattens optional values for the JSON forms of records: a value that is not optional comes
// back unchanged; an empty optional becomes the null object (std::nullptr_t); a present one
// becomes its value, itself unwrapped, so that nested optionals flatten to their innermost
// value. A QVariant counts as optional when it holds a std::optional<QVariant>.
QVariant vqUnwrapOptional(const QVariant &value);

template<class T>
QVariant vqUnwrapOptional(const std::optional<T> &value);

template<class T>
QVariant vqUnwrapOptional(const T &value)
{
    return QVariant::fromValue(value);
}

template<class T>
QVariant vqUnwrapOptional(const std::optional<T> &value)
{
    if (!value)
        return QVariant::fromValue(nullptr);
    return vqUnwrapOptional(*value);
}
