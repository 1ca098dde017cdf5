#pragma once

#include "Platform/Archive/property-list.h"

#include <QStringList>
#include <QVariant>

namespace platform {

class KeyedUnarchiver;

struct KeyedArchiveLimits
{
    PropertyListLimits propertyList;
    int maxDepth = 256; // objects inside objects; the root is at depth 1
};

// One archived object as its class's decode callback sees it. Keys name the object's own
// entries; decodeObject() follows a reference, the others read values stored in place.
// Every reader throws ArchiveError when the entry has another type.
class KeyedUnarchiverObject
{
public:
    QString className() const { return m_className; }
    bool containsValue(const QString &key) const { return m_entries.contains(key); }

    // The decoded object the entry refers to; a null QVariant for a missing entry or a
    // reference to nil.
    QVariant decodeObject(const QString &key);
    // A missing entry reads as false, 0 and 0.0 as with the platform's coder.
    bool decodeBool(const QString &key) const;
    qint64 decodeInt64(const QString &key) const;
    double decodeDouble(const QString &key) const;

private:
    friend class KeyedUnarchiver;
    KeyedUnarchiverObject(KeyedUnarchiver &unarchiver, QString className, QVariantMap entries,
                          int depth);

    KeyedUnarchiver &m_unarchiver;
    QString m_className;
    QVariantMap m_entries;
    int m_depth;
};

// Decodes the root object of a keyed archive (binary or XML property list). Built-in values
// become QString, bool, qint64, double, QByteArray, QDateTime, QVariantList and QVariantMap,
// nil a null QVariant. An application class is decoded only when it is registered and named
// in `allowedClasses`. The input may come from another machine: references, depth and sizes
// are bounded and cycles refused. Throws ArchiveError.
QVariant unarchivedObject(const QByteArray &data, const QStringList &allowedClasses = {},
                          const KeyedArchiveLimits &limits = {});

} // namespace platform
