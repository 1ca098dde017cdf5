/*
 * Flattens a tree of QVariant values into one list of objects that refer to each other by index,
 * and writes that list as a binary property list. archivedData makes one KeyedArchiver, lets
 * reference() walk the tree from the root, then has finish() wrap the list. Values of registered
 * classes go to their entry's encode function, which fills a KeyedArchiverObject; its encodeObject
 * leads back into reference(), so nested values share the same list, strings and class
 * descriptions.
 */
#include "Platform/Archive/keyed-archiver.h"

#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/keyed-archive-registry.h"
#include "Platform/Archive/plist-date.h"
#include "Platform/Archive/plist-uid.h"
#include "Platform/Archive/property-list.h"

#include <QDateTime>

namespace platform {

namespace {

// The root counts as level 1, so 256 nested levels pass and the 257th throws.
constexpr int maxDepth = 256;

QVariant uid(qsizetype index)
{
    return QVariant::fromValue(PlistUid {quint64(index)});
}

QStringList builtinClasses(const QString &className)
{
    return {className, QStringLiteral("NSObject")};
}

} // namespace

// An object's index in m_objects is its UID, so entries are appended or filled in place and never
// removed or moved.
class KeyedArchiver
{
public:
    // Must come first: a null value is written as uid(0), which points at this entry.
    KeyedArchiver() { m_objects.append(QStringLiteral("$null")); }

    // Returns the UID of the value, adding objects as needed. For a root list holding "a" twice,
    // the array takes 1, the text 2 and the class description 3; both items are uid(2).
    QVariant reference(const QVariant &value, int depth)
    {
        if (depth > maxDepth)
            throw ArchiveError(ArchiveError::Code::tooDeep,
                               QStringLiteral("objects nest deeper than %1 levels").arg(maxDepth));
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            return uid(0);
        case QMetaType::QString: {
            // Equal strings share one object, as the platform's archiver does.
            const QString text = value.toString();
            if (const auto it = m_strings.constFind(text); it != m_strings.cend())
                return uid(*it);
            m_strings.insert(text, m_objects.size());
            return append(text);
        }
        case QMetaType::Bool:
            return append(value.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return append(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return append(value.toDouble());
        case QMetaType::QByteArray:
            return append(value.toByteArray());
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                unsupported(value);
            // A moment 1500 ms after the reference date gives 1.5; one before it gives a negative
            // number.
            const double seconds
                = double(date.toMSecsSinceEpoch() - plistReferenceDateMSecs) / 1000.0;
            return appendObject(QStringLiteral("NSDate"), builtinClasses(QStringLiteral("NSDate")),
                                {{QStringLiteral("NS.time"), seconds}});
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const qsizetype slot = reserve();
            QVariantList items;
            for (const QVariant &item : value.toList())
                items.append(reference(item, depth + 1));
            return fill(slot, QStringLiteral("NSArray"), builtinClasses(QStringLiteral("NSArray")),
                        {{QStringLiteral("NS.objects"), items}});
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            const qsizetype slot = reserve();
            // A map iterates in key order, so a hash is written in the same order however it
            // stores its entries.
            const QVariantMap map = value.toMap();
            QVariantList keys, values;
            // Keys and values pair up by position, so both lists must grow together.
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                keys.append(reference(it.key(), depth + 1));
                values.append(reference(it.value(), depth + 1));
            }
            return fill(
                slot, QStringLiteral("NSDictionary"),
                builtinClasses(QStringLiteral("NSDictionary")),
                {{QStringLiteral("NS.keys"), keys}, {QStringLiteral("NS.objects"), values}});
        }
        default:
            break;
        }
        // Reached only by types without a case above, so an entry registered for a built-in type
        // such as QString is not consulted.
        const auto entry = KeyedArchiveRegistry::shared().classForType(value.metaType());
        if (!entry)
            unsupported(value);
        const qsizetype slot = reserve();
        KeyedArchiverObject encoder(*this, depth);
        encoder.m_className = entry->className;
        encoder.m_superclasses = entry->superclasses;
        entry->encode(encoder, value);
        // Read back after encode has run, since it may have replaced the class through setClass.
        QStringList classes {encoder.m_className};
        classes += encoder.m_superclasses;
        return fill(slot, encoder.m_className, classes, encoder.m_entries);
    }

    QByteArray finish(const QVariant &root)
    {
        const QVariantMap archive {
            {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
            {QStringLiteral("$version"), qint64(100000)},
            {QStringLiteral("$top"), QVariantMap {{QStringLiteral("root"), root}}},
            {QStringLiteral("$objects"), m_objects},
        };
        return dataFromPropertyList(archive, PropertyListFormat::binary);
    }

private:
    [[noreturn]] static void unsupported(const QVariant &value)
    {
        throw ArchiveError(ArchiveError::Code::unsupportedValue,
                           QStringLiteral("a value of type %1 cannot be archived")
                               .arg(QLatin1String(value.typeName())));
    }

    QVariant append(const QVariant &object)
    {
        m_objects.append(object);
        return uid(m_objects.size() - 1);
    }

    // A container takes its index before its contents, so the root comes first as with the
    // platform's archiver.
    qsizetype reserve()
    {
        m_objects.append(QVariant());
        return m_objects.size() - 1;
    }

    QVariant fill(qsizetype slot, const QString &className, const QStringList &classes,
                  QVariantMap entries)
    {
        // The class goes in last and so wins over an entry named $class. classReference may grow
        // m_objects; the slot, being an index, stays valid.
        entries.insert(QStringLiteral("$class"), classReference(className, classes));
        m_objects[slot] = entries;
        return uid(slot);
    }

    QVariant appendObject(const QString &className, const QStringList &classes,
                          const QVariantMap &entries)
    {
        return fill(reserve(), className, classes, entries);
    }

    QVariant classReference(const QString &className, const QStringList &classes)
    {
        // Looked up by name alone: the superclasses given first for a name are the ones written
        // for all its objects.
        if (const auto it = m_classes.constFind(className); it != m_classes.cend())
            return uid(*it);
        m_classes.insert(className, m_objects.size());
        return append(QVariantMap {{QStringLiteral("$classname"), className},
                                   {QStringLiteral("$classes"), classes}});
    }

    friend class KeyedArchiverObject;
    QVariantList m_objects;
    QHash<QString, qsizetype> m_strings;
    // Kept apart from m_strings, because the text "NSArray" and the class of that name are
    // different objects.
    QHash<QString, qsizetype> m_classes;
};

void KeyedArchiverObject::encodeObject(const QString &key, const QVariant &value)
{
    // Stores a UID, while the number and bool methods put the value itself in the entry. The value
    // counts as one level deeper than its object, so the depth limit holds through encoders too.
    m_entries.insert(key, m_archiver.reference(value, m_depth + 1));
}

void KeyedArchiverObject::encodeBool(const QString &key, bool value)
{
    m_entries.insert(key, value);
}

void KeyedArchiverObject::encodeInt64(const QString &key, qint64 value)
{
    m_entries.insert(key, value);
}

void KeyedArchiverObject::encodeDouble(const QString &key, double value)
{
    m_entries.insert(key, value);
}

void KeyedArchiverObject::setClass(const QString &className, const QStringList &superclasses)
{
    m_className = className;
    m_superclasses = superclasses;
}

QByteArray archivedData(const QVariant &root)
{
    KeyedArchiver archiver;
    const QVariant reference = archiver.reference(root, 1);
    return archiver.finish(reference);
}

} // namespace platform
