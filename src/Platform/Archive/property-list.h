#pragma once

#include <QByteArray>
#include <QVariant>

namespace platform {

enum class PropertyListFormat { binary, xml };

struct PropertyListLimits
{
    qsizetype maxBytes = 64 * 1024 * 1024;
    int maxDepth = 512; // containers inside containers; the top value is at depth 1
    qint64 maxObjects = 4 * 1024 * 1024; // values in the whole list
};

// The value tree of a property list: QVariantMap (dictionary), QVariantList (array), QString,
// bool, qint64, double, QByteArray (data), QDateTime (date, in UTC) and PlistUid.

// Reads a binary or XML property list, told apart by its first bytes. Throws ArchiveError for
// damaged input and for input beyond the limits; never trusts a count or offset in the bytes.
QVariant propertyListFromData(const QByteArray &data, const PropertyListLimits &limits = {});

// Writes the value tree. Besides the types above it takes the other integer types, float,
// QStringList and QVariantHash. Throws ArchiveError::unsupportedValue for anything else (a null
// value included) and ArchiveError::tooDeep beyond the depth limit.
QByteArray dataFromPropertyList(const QVariant &value, PropertyListFormat format,
                                const PropertyListLimits &limits = {});

} // namespace platform
