#pragma once

#include <QMetaType>

namespace platform {

// A property-list UID value: the object reference of keyed archives. Kept apart from integers
// so that a tree read and written again keeps its references.
struct PlistUid
{
    quint64 value = 0;

    friend bool operator==(PlistUid a, PlistUid b) { return a.value == b.value; }
    friend bool operator!=(PlistUid a, PlistUid b) { return a.value != b.value; }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PlistUid)
