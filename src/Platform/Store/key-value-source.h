#pragma once

#include <QVariant>

namespace platform {

// What predicates and sort descriptors read from an object when they run in memory.
class KeyValueSource
{
public:
    virtual ~KeyValueSource() = default;

    // The value at a key path ("title", "vqContact.title"); an invalid QVariant when the object
    // holds none. The record layer answers scalar attributes with their value, 0 or false when
    // the store holds none, exactly as it reads them from SQL.
    virtual QVariant valueForKeyPath(QStringView keyPath) const = 0;

    // The object itself (SELF), for predicates over plain values.
    virtual QVariant evaluatedObject() const { return {}; }
};

} // namespace platform
