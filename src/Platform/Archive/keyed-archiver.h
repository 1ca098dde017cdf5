#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>

namespace platform {

class KeyedArchiver;

// One object being archived, as its class's encode callback sees it.
class KeyedArchiverObject
{
public:
    // Archives the value as an object of its own and stores the reference; a null QVariant is
    // stored as nil.
    void encodeObject(const QString &key, const QVariant &value);
    void encodeBool(const QString &key, bool value);
    void encodeInt64(const QString &key, qint64 value);
    void encodeDouble(const QString &key, double value);
    // Archives this object under another class than the registered one: for a type that holds
    // objects of several classes (a base class pointer), the encoder names the actual class.
    void setClass(const QString &className, const QStringList &superclasses);

private:
    friend class KeyedArchiver;
    KeyedArchiverObject(KeyedArchiver &archiver, int depth) : m_archiver(archiver), m_depth(depth)
    { }

    KeyedArchiver &m_archiver;
    int m_depth;
    QVariantMap m_entries;
    QString m_className;
    QStringList m_superclasses;
};

// Archives the value tree in the platform's keyed-archive form as a binary property list:
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" {"root": reference} and "$objects"
// with "$null" first. Strings, numbers, data, dates, lists and maps are built in; any other
// value needs a registered class for its type. Throws ArchiveError::unsupportedValue.
QByteArray archivedData(const QVariant &root);

} // namespace platform
