/*
 * Turns a keyed archive back into a value tree. unarchivedObject() parses the property list,
 * checks the envelope around the objects and starts at the root reference. A KeyedUnarchiver then
 * walks the flat object table recursively, going from a reference to an index to the object stored
 * there, and remembers each result by index. Application classes are decoded by their registered
 * callback, which gets a KeyedUnarchiverObject; its decodeObject() leads back into the same walk,
 * so the range, depth and cycle checks also hold for what callbacks ask for.
 */
#include "Platform/Archive/keyed-unarchiver.h"

#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/keyed-archive-registry.h"
#include "Platform/Archive/plist-date.h"
#include "Platform/Archive/plist-uid.h"

#include <QDateTime>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr qint64 archiveVersion = 100000;

[[noreturn]] void fail(ArchiveError::Code code, const QString &message)
{
    throw ArchiveError(code, message);
}

[[noreturn]] void wrongType(const QString &what)
{
    fail(ArchiveError::Code::wrongType, what);
}

// PlistUid is a type of its own, so an ordinary integer with the same number does not pass as a
// reference.
bool isUid(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<PlistUid>();
}

// QVariantMap::value() gives an invalid QVariant for a missing key, so "nothing" in a message
// means that the entry is absent.
QString typeText(const QVariant &value)
{
    return QLatin1String(value.isValid() ? value.typeName() : "nothing");
}

enum class Builtin { string, data, date, array, dictionary };

// Mutable and immutable names lead to the same kind because the decoded Qt value does not keep the
// difference. decode() asks here before it looks at the registry, so these classes need neither a
// registration nor a place in the allowed list.
std::optional<Builtin> builtinNamed(const QString &className)
{
    static const QHash<QString, Builtin> table {
        {QStringLiteral("NSString"), Builtin::string},
        {QStringLiteral("NSMutableString"), Builtin::string},
        {QStringLiteral("NSData"), Builtin::data},
        {QStringLiteral("NSMutableData"), Builtin::data},
        {QStringLiteral("NSDate"), Builtin::date},
        {QStringLiteral("NSArray"), Builtin::array},
        {QStringLiteral("NSMutableArray"), Builtin::array},
        {QStringLiteral("NSDictionary"), Builtin::dictionary},
        {QStringLiteral("NSMutableDictionary"), Builtin::dictionary},
    };
    const auto it = table.constFind(className);
    return it == table.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

// Serves one archive. It keeps references to the allowed classes and the limits, so both must
// outlive it; unarchivedObject() ensures this by using it as a local.
class KeyedUnarchiver
{
public:
    // The sizes come from m_objects, not from the moved-from parameter. This relies on m_objects
    // being declared before m_state and m_decoded, since members are initialised in the order of
    // their declaration.
    KeyedUnarchiver(QVariantList objects, const QStringList &allowedClasses,
                    const KeyedArchiveLimits &limits)
        : m_objects(std::move(objects)), m_allowed(allowedClasses), m_limits(limits),
          m_state(size_t(m_objects.size()), unseen), m_decoded(size_t(m_objects.size()))
    { }

    // Follows one reference, decoding the object on the first visit and returning the remembered
    // value afterwards. Two references to object 5 thus run its decoder once and get equal values.
    QVariant objectAt(const QVariant &reference, int depth)
    {
        if (!isUid(reference))
            wrongType(QStringLiteral("an object reference is a %1").arg(typeText(reference)));
        const quint64 index = reference.value<PlistUid>().value;
        // Compared as unsigned before the index is converted, so a huge value cannot turn into a
        // negative position. With 3 objects, 2 is the last index accepted.
        if (index >= quint64(m_objects.size()))
            fail(ArchiveError::Code::referenceOutOfRange,
                 QStringLiteral("a reference to object %1 is beyond the archive's %2 objects")
                     .arg(index)
                     .arg(m_objects.size()));
        // Only index 0 can stand for nil, and only while it holds "$null"; the same text at
        // another index is an ordinary string. This comes before the depth check, so a nil one
        // level past the limit is still accepted.
        if (index == 0 && m_objects.first() == QStringLiteral("$null"))
            return {};
        // With the default limit, depth 256 passes and 257 is refused. As the check precedes the
        // look at the state, an object that is already decoded is refused as well when it is
        // referenced from too deep.
        if (depth > m_limits.maxDepth)
            fail(ArchiveError::Code::tooDeep,
                 QStringLiteral("objects nest deeper than %1 levels").arg(m_limits.maxDepth));
        switch (m_state[index]) {
        case done:
            return m_decoded[index];
        case open:
            fail(ArchiveError::Code::referenceCycle,
                 QStringLiteral("object %1 contains itself").arg(index));
        case unseen:
            break;
        }
        // Must be set before decode(), which can come back to this index through the object's own
        // entries. Object 2 holding a list 3 that refers to 2 finds the state open there and ends
        // as a cycle instead of recursing on.
        m_state[index] = open;
        QVariant value = decode(m_objects.at(qsizetype(index)), depth);
        m_decoded[index] = value;
        m_state[index] = done;
        return value;
    }

private:
    enum State : unsigned char { unseen, open, done };

    // Strings, numbers, booleans and data stand in the table as they are; whatever else is
    // accepted must be a dictionary with a class reference.
    QVariant decode(const QVariant &object, int depth)
    {
        switch (object.typeId()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QByteArray:
            return object;
        case QMetaType::QVariantMap:
            break;
        default:
            wrongType(QStringLiteral("an archived object is a %1").arg(typeText(object)));
        }
        const QVariantMap entries = object.toMap();
        const QString className = classNameOf(entries.value(QStringLiteral("$class")));
        // Built-in names win over registered ones. For the rest, the registry is asked before the
        // allowed list, so a class missing from both is reported as unknown rather than as not
        // allowed.
        if (const auto builtin = builtinNamed(className))
            return decodeBuiltin(*builtin, entries, depth);
        const auto entry = KeyedArchiveRegistry::shared().classNamed(className);
        if (!entry)
            fail(ArchiveError::Code::unknownClass,
                 QStringLiteral("the archive holds an object of the unknown class \"%1\"")
                     .arg(className));
        // Being registered is not enough: the caller has to expect the class at this place, by its
        // exact name.
        if (!m_allowed.contains(className))
            fail(ArchiveError::Code::classNotAllowed,
                 QStringLiteral("the archive holds an object of the class \"%1\", which is not "
                                "expected here")
                     .arg(className));
        // The decoder lives only for this call, so a callback must not keep a reference to it. It
        // carries this object's depth, from which decodeObject() counts on.
        KeyedUnarchiverObject decoder(*this, className, entries, depth);
        return entry->decode(decoder);
    }

    // Reads the class description straight from the table, without objectAt(), so it neither
    // changes a state nor counts as a level. An element that is not a dictionary converts to an
    // empty map and fails the check of the name below.
    QString classNameOf(const QVariant &reference)
    {
        if (!isUid(reference))
            wrongType(QStringLiteral("an archived object has no class reference"));
        const quint64 index = reference.value<PlistUid>().value;
        if (index >= quint64(m_objects.size()))
            fail(ArchiveError::Code::referenceOutOfRange,
                 QStringLiteral("a class reference to object %1 is beyond the archive's %2 "
                                "objects")
                     .arg(index)
                     .arg(m_objects.size()));
        const QVariant name
            = m_objects.at(qsizetype(index)).toMap().value(QStringLiteral("$classname"));
        if (name.typeId() != QMetaType::QString)
            wrongType(QStringLiteral("object %1 is not a class description").arg(index));
        return name.toString();
    }

    // A missing entry is refused like one of the wrong type. The elements are not looked at here;
    // objectAt() refuses those that are not references.
    QVariantList references(const QVariantMap &entries, const QString &key)
    {
        const QVariant list = entries.value(key);
        if (list.typeId() != QMetaType::QVariantList)
            wrongType(QStringLiteral("the entry \"%1\" is a %2 instead of an array")
                          .arg(key, typeText(list)));
        return list.toList();
    }

    // For values that stand in the object itself rather than behind a reference. Unlike
    // storedValue(), it has no default: a missing entry throws.
    QVariant inlineValue(const QVariantMap &entries, const QString &key, QMetaType::Type type)
    {
        const QVariant value = entries.value(key);
        if (value.typeId() != type)
            wrongType(QStringLiteral("the entry \"%1\" is a %2 instead of a %3")
                          .arg(key, typeText(value), QLatin1String(QMetaType(type).name())));
        return value;
    }

    QVariant decodeBuiltin(Builtin kind, const QVariantMap &entries, int depth)
    {
        switch (kind) {
        case Builtin::string:
            return inlineValue(entries, QStringLiteral("NS.string"), QMetaType::QString);
        case Builtin::data:
            return inlineValue(entries, QStringLiteral("NS.data"), QMetaType::QByteArray);
        case Builtin::date: {
            const QVariant time = entries.value(QStringLiteral("NS.time"));
            // Whole seconds may be stored as an integer, so 5 and 5.0 both give 5000 ms after the
            // reference date.
            if (time.typeId() != QMetaType::Double && time.typeId() != QMetaType::LongLong)
                wrongType(QStringLiteral("the entry \"NS.time\" is a %1 instead of a number")
                              .arg(typeText(time)));
            const double msecs = time.toDouble() * 1000.0;
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. The bound also keeps llround() and the addition of the reference date
            // far inside qint64.
            if (!(msecs > -1e16 && msecs < 1e16))
                wrongType(QStringLiteral("the entry \"NS.time\" is out of range"));
            return QDateTime::fromMSecsSinceEpoch(
                plistReferenceDateMSecs + qint64(std::llround(msecs)), Qt::UTC);
        }
        case Builtin::array: {
            QVariantList list;
            // A nil element stays in the list as a null QVariant, so positions are kept.
            for (const QVariant &reference : references(entries, QStringLiteral("NS.objects")))
                list.append(objectAt(reference, depth + 1));
            return list;
        }
        case Builtin::dictionary: {
            const QVariantList keys = references(entries, QStringLiteral("NS.keys"));
            const QVariantList values = references(entries, QStringLiteral("NS.objects"));
            // Keys and values belong together by position, so the loop below may index both lists
            // only when their lengths agree.
            if (keys.size() != values.size())
                wrongType(QStringLiteral("a dictionary has %1 keys but %2 values")
                              .arg(keys.size())
                              .arg(values.size()));
            QVariantMap map;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const QVariant key = objectAt(keys.at(i), depth + 1);
                if (key.typeId() != QMetaType::QString)
                    wrongType(QStringLiteral("a dictionary key is a %1 instead of a string")
                                  .arg(typeText(key)));
                // When a key occurs twice, the later value replaces the earlier one. The map
                // orders by key, so the archive's order is not kept.
                map.insert(key.toString(), objectAt(values.at(i), depth + 1));
            }
            return map;
        }
        }
        return {};
    }

    QVariantList m_objects;
    const QStringList &m_allowed;
    const KeyedArchiveLimits &m_limits;
    // Both vectors run parallel to m_objects. An element of m_decoded means something only once
    // its state is done.
    std::vector<State> m_state;
    std::vector<QVariant> m_decoded;
};

KeyedUnarchiverObject::KeyedUnarchiverObject(KeyedUnarchiver &unarchiver, QString className,
                                             QVariantMap entries, int depth)
    : m_unarchiver(unarchiver), m_className(std::move(className)), m_entries(std::move(entries)),
      m_depth(depth)
{ }

// Not const, because following a reference changes the unarchiver's states and results. An entry
// that is present but holds no reference throws in objectAt().
QVariant KeyedUnarchiverObject::decodeObject(const QString &key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return {};
    return m_unarchiver.objectAt(*it, m_depth + 1);
}

namespace {

// Shared by the readers of plain values: a missing entry gives the default, one of another type
// throws. An integer is accepted where a double is asked for, so 3 reads as 3.0, but decodeInt64()
// refuses a stored 3.0.
QVariant storedValue(const QVariantMap &entries, const QString &key, QMetaType::Type type,
                     const QVariant &missing)
{
    const auto it = entries.constFind(key);
    if (it == entries.cend())
        return missing;
    const bool numeric = type == QMetaType::Double && it->typeId() == QMetaType::LongLong;
    if (it->typeId() != type && !numeric)
        wrongType(QStringLiteral("the entry \"%1\" is a %2 instead of a %3")
                      .arg(key, typeText(*it), QLatin1String(QMetaType(type).name())));
    return *it;
}

} // namespace

bool KeyedUnarchiverObject::decodeBool(const QString &key) const
{
    return storedValue(m_entries, key, QMetaType::Bool, false).toBool();
}

qint64 KeyedUnarchiverObject::decodeInt64(const QString &key) const
{
    return storedValue(m_entries, key, QMetaType::LongLong, qint64(0)).toLongLong();
}

double KeyedUnarchiverObject::decodeDouble(const QString &key) const
{
    return storedValue(m_entries, key, QMetaType::Double, 0.0).toDouble();
}

// Checks from the outside in, and no object is decoded before the envelope has passed.
QVariant unarchivedObject(const QByteArray &data, const QStringList &allowedClasses,
                          const KeyedArchiveLimits &limits)
{
    const QVariant plist = propertyListFromData(data, limits.propertyList);
    const QVariantMap archive = plist.toMap();
    if (plist.typeId() != QMetaType::QVariantMap
        || archive.value(QStringLiteral("$archiver")) != QStringLiteral("NSKeyedArchiver"))
        fail(ArchiveError::Code::notKeyedArchive,
             QStringLiteral("the data is not a keyed archive"));
    const QVariant version = archive.value(QStringLiteral("$version"));
    // The number must be stored as an integer; a real 100000.0 is refused like another version.
    if (version.typeId() != QMetaType::LongLong || version.toLongLong() != archiveVersion)
        fail(
            ArchiveError::Code::notKeyedArchive,
            QStringLiteral("the keyed archive has the unknown version %1").arg(version.toString()));
    const QVariant objects = archive.value(QStringLiteral("$objects"));
    const QVariant top = archive.value(QStringLiteral("$top"));
    if (objects.typeId() != QMetaType::QVariantList || objects.toList().isEmpty()
        || top.typeId() != QMetaType::QVariantMap)
        fail(ArchiveError::Code::notKeyedArchive,
             QStringLiteral("the keyed archive lacks its objects or its top entry"));
    const QVariant root = top.toMap().value(QStringLiteral("root"));
    // Only the presence of the entry is checked here; objectAt() checks that it is a reference.
    if (!root.isValid())
        fail(ArchiveError::Code::notKeyedArchive,
             QStringLiteral("the keyed archive has no root object"));
    // Decoding starts at depth 1 and follows references, so objects that the root does not reach
    // are never decoded or checked.
    KeyedUnarchiver unarchiver(objects.toList(), allowedClasses, limits);
    return unarchiver.objectAt(root, 1);
}

} // namespace platform
