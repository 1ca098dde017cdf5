#pragma once

#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace platform {

class KeyedArchiverObject;
class KeyedUnarchiverObject;

// How an application class travels in keyed archives. The decoded value lives in the value
// tree as a QVariant of `metaType`; the encoder picks the class by that type.
struct KeyedArchiveClass
{
    QString className;
    QStringList superclasses; // nearest first, ending with "NSObject"
    // Invalid for a class that is only decoded here, or whose objects the encoder of another
    // entry writes under this name (KeyedArchiverObject::setClass).
    QMetaType metaType;
    std::function<QVariant(KeyedUnarchiverObject &)> decode;
    std::function<void(KeyedArchiverObject &, const QVariant &)> encode;
};

// The application classes that keyed archives may hold, by class name. Strings, numbers,
// data, dates, arrays and dictionaries are built in and need no entry. Safe on any thread.
class KeyedArchiveRegistry
{
public:
    static KeyedArchiveRegistry &shared();

    // Replaces an earlier entry of the same class name.
    void registerClass(KeyedArchiveClass entry);

    std::optional<KeyedArchiveClass> classNamed(const QString &className) const;
    std::optional<KeyedArchiveClass> classForType(QMetaType metaType) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, KeyedArchiveClass> m_byName;
    QHash<int, QString> m_nameByType;
};

} // namespace platform
