/*
 * Converts between property-list bytes and QVariant trees, with libplist doing the parsing and
 * writing. Reading checks the size and the raw bytes first, lets the library build its tree and
 * then copies that into Qt values through Reader, which counts depth and values. Writing goes the
 * other way: nodeFromValue() builds a library tree, which is then written in the chosen format.
 * PlistNode owns the library trees and OwnedChars the buffers handed out while reading, so an
 * exception in the middle of the recursion releases both.
 */
#include "Platform/Archive/property-list.h"

#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/binary-plist-check.h"
#include "Platform/Archive/plist-date.h"
#include "Platform/Archive/plist-node.h"
#include "Platform/Archive/plist-uid.h"

#include <QDateTime>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace platform {

namespace {

// libplist allocates the text and data it hands out with malloc, so they need free() and not
// delete.
struct FreeChars
{
    void operator()(char *text) const { std::free(text); }
};
using OwnedChars = std::unique_ptr<char, FreeChars>;

[[noreturn]] void tooDeep(int maxDepth)
{
    throw ArchiveError(ArchiveError::Code::tooDeep,
                       QStringLiteral("values nest deeper than %1 levels").arg(maxDepth));
}

// Made for one list: the count runs on over the whole tree, so a second read with the same Reader
// would start with the first one's total.
class Reader
{
public:
    explicit Reader(const PropertyListLimits &limits) : m_limits(limits) { }

    QVariant read(plist_t node, int depth)
    {
        if (depth > m_limits.maxDepth)
            tooDeep(m_limits.maxDepth);
        // Containers and plain values count as one each, dictionary keys do not: {"a": [1, 2]}
        // makes 4. The check comes before the conversion, so reading stops at the first value too
        // many.
        if (++m_count > m_limits.maxObjects)
            throw ArchiveError(ArchiveError::Code::tooLarge,
                               QStringLiteral("the property list holds more than %1 values")
                                   .arg(m_limits.maxObjects));
        switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            // The library leaves freeing the iterator to the caller; owning it here covers the
            // case that a nested read() throws.
            const std::unique_ptr<void, decltype(&std::free)> ownedIter(iter, &std::free);
            for (;;) {
                char *key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                // Takes the key before the end test and before the recursion, so it is freed on
                // both ways out. The value is only borrowed from the tree and must not be freed. A
                // null value marks the end.
                OwnedChars ownedKey(key);
                if (!value)
                    break;
                map.insert(QString::fromUtf8(key), read(value, depth + 1));
            }
            return map;
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t size = plist_array_get_size(node);
            list.reserve(size);
            for (uint32_t i = 0; i < size; ++i)
                list.append(read(plist_array_get_item(node, i), depth + 1));
            return list;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return bool(value);
        }
        case PLIST_UINT: {
            // The binary form stores signed 64-bit integers; the parser hands out their bits.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The cast brings negative numbers back: 2^64 - 1 becomes -1.
            return qint64(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return value;
        }
        case PLIST_STRING: {
            char *text = nullptr;
            plist_get_string_val(node, &text);
            OwnedChars owned(text);
            return QString::fromUtf8(text ? text : "");
        }
        case PLIST_DATA: {
            char *bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            OwnedChars owned(bytes);
            // The length is passed on because data may contain NUL bytes. Without a buffer the
            // result is empty, whatever the length says.
            return QByteArray(bytes ? bytes : "", qsizetype(bytes ? length : 0));
        }
        case PLIST_DATE: {
            int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // The parser truncates the seconds towards zero and hands out the fraction without
            // its sign. In the one second before the reference date the sign is lost. The
            // fraction is truncated from a double too (.68 gives 679999 µs): rounding to the
            // millisecond gives back what was written.
            const qint64 fraction = (std::abs(qint64(microseconds)) + 500) / 1000;
            // The fraction points away from the reference date, as the seconds do: -3 s with
            // 250000 µs gives -3000 - 250 = -3250 ms. For the rounding, 679999 µs gives (679999 +
            // 500) / 1000 = 680 ms.
            const qint64 msecs = plistReferenceDateMSecs + qint64(seconds) * 1000
                + (seconds < 0 ? -fraction : fraction);
            return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant::fromValue(PlistUid {value});
        }
        default:
            throw ArchiveError(ArchiveError::Code::malformed,
                               QStringLiteral("the property list holds a value of unknown type"));
        }
    }

private:
    const PropertyListLimits &m_limits;
    qint64 m_count = 0;
};

[[noreturn]] void unsupported(const QVariant &value)
{
    throw ArchiveError(ArchiveError::Code::unsupportedValue,
                       QStringLiteral("a value of type %1 has no property-list form")
                           .arg(QLatin1String(value.isValid() ? value.typeName() : "null")));
}

// The XML form holds dates in whole seconds; `wholeSeconds` rounds them here rather than leave
// it to the writer, which truncates dates before 2001 towards the reference date.
PlistNode nodeFromValue(const QVariant &value, int depth, const PropertyListLimits &limits,
                        bool wholeSeconds)
{
    // Checked on the way down, so a value that nests too deep is refused before a node is made for
    // it.
    if (depth > limits.maxDepth)
        tooDeep(limits.maxDepth);
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistNode dict(plist_new_dict());
        // Also turns a QVariantHash into a map, so its entries are written in key order rather
        // than in the changing order of a hash.
        const QVariantMap map = value.toMap();
        // release() hands each finished child to the dictionary, which frees it along with itself.
        // If a nested call throws, `dict` still owns the children added so far.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(
                dict.get(), it.key().toUtf8().constData(),
                nodeFromValue(it.value(), depth + 1, limits, wholeSeconds).release());
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistNode array(plist_new_array());
        for (const QVariant &item : value.toList())
            plist_array_append_item(array.get(),
                                    nodeFromValue(item, depth + 1, limits, wholeSeconds).release());
        return array;
    }
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Negative numbers are passed as their 64-bit pattern, -1 as 2^64 - 1, matching the cast
        // in Reader.
        return PlistNode(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::ULongLong:
        // Reader takes integers as signed, so anything above 2^63 - 1 would come back negative.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            unsupported(value);
        return PlistNode(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistNode(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        // The library takes a C string, which would end at the first NUL and lose the rest without
        // an error.
        if (text.contains('\0'))
            unsupported(value);
        return PlistNode(plist_new_string(text.constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            unsupported(value);
        qint64 msecs = date.toMSecsSinceEpoch() - plistReferenceDateMSecs;
        // Rounds half a second away from the reference date: 1500 becomes 2000, -1500 becomes
        // -2000 and -1499 becomes -1000.
        if (wholeSeconds)
            msecs = (msecs >= 0 ? msecs + 500 : msecs - 500) / 1000 * 1000;
        // Rounds down for negative values too, so the microseconds passed below are never
        // negative: -1250 ms gives -2 s and 750000 µs.
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        // The library takes 32-bit seconds, which reach about 68 years to either side of 2001.
        if (seconds < std::numeric_limits<int32_t>::min()
            || seconds > std::numeric_limits<int32_t>::max())
            unsupported(value);
        return PlistNode(
            plist_new_date(int32_t(seconds), int32_t((msecs - seconds * 1000) * 1000)));
    }
    default:
        // PlistUid gets its type id at run time, so it cannot be a case label. An invalid QVariant
        // also ends up here and is refused.
        if (value.metaType() == QMetaType::fromType<PlistUid>())
            return PlistNode(plist_new_uid(value.value<PlistUid>().value));
        unsupported(value);
    }
}

} // namespace

QVariant propertyListFromData(const QByteArray &data, const PropertyListLimits &limits)
{
    // Comes before anything looks into the bytes. The default limit also keeps the length well
    // within the uint32_t that the parser takes.
    if (data.size() > limits.maxBytes)
        throw ArchiveError(
            ArchiveError::Code::tooLarge,
            QStringLiteral("the property list is larger than %1 bytes").arg(limits.maxBytes));
    // Anything without this prefix is treated as XML. Binary data must pass its check before the
    // parser sees it.
    const bool binary = data.startsWith("bplist00");
    if (binary)
        checkBinaryPropertyList(data, limits);
    else if (data.contains('\0'))
        // No XML text holds a NUL, and the parser's text accessors would assert on one.
        throw ArchiveError(ArchiveError::Code::malformed,
                           QStringLiteral("the data is not a property list"));
    plist_t parsed = nullptr;
    // For empty input the parser is not called; `parsed` stays null and is refused below like a
    // failed parse.
    if (!data.isEmpty()) {
        if (binary)
            plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
        else
            plist_from_xml(data.constData(), uint32_t(data.size()), &parsed);
    }
    const PlistNode root(parsed);
    if (!root)
        throw ArchiveError(ArchiveError::Code::malformed,
                           QStringLiteral("the data is not a property list"));
    // The result is a full copy in Qt types, so the library tree can go when this function
    // returns.
    return Reader(limits).read(root.get(), 1);
}

QByteArray dataFromPropertyList(const QVariant &value, PropertyListFormat format,
                                const PropertyListLimits &limits)
{
    // Unsupported values and excess depth throw here, before the library allocates an output
    // buffer.
    const PlistNode root = nodeFromValue(value, 1, limits, format == PropertyListFormat::xml);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    // Copies the bytes, so the library's buffer can be released right away by the function that
    // belongs to its format.
    QByteArray result(bytes ? bytes : "", bytes ? qsizetype(length) : 0);
    if (format == PropertyListFormat::binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    // A failed write leaves no bytes, and this is where it is noticed.
    if (result.isEmpty())
        throw ArchiveError(ArchiveError::Code::unsupportedValue,
                           QStringLiteral("the value could not be written as a property list"));
    return result;
}

} // namespace platform
