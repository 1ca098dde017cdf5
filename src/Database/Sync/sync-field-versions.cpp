/*
 * Keeps the field versions and writers of a record in one array sorted by key, and converts
 * between it and the JSON object that is stored. Lookups use binary search, and slot() inserts a
 * new key at its sorted place, so the order survives every change. toMap() and jsonData() rely on
 * that order to write from front to back. A separate flag remembers the writers entry, since that
 * entry may exist and still be empty.
 */
#include "Database/Sync/sync-field-versions.h"

#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"

#include <algorithm>

namespace {

// The space most records' fields take, so that a record made field by field does not regrow.
constexpr qsizetype usualFieldCount = 8;

} // namespace

SyncFieldVersions::SyncFieldVersions(const QVariantMap &stored)
{
    m_fields.reserve(stored.size());
    QVariantMap writers;
    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
        if (entry.key() == writersKey) {
            m_writersEntry = true;
            // Set aside until all versions are in: a slot() insertion in between could break the
            // order that the plain appends below depend on.
            writers = entry.value().toMap();
            continue;
        }
        // The map is sorted as this array is.
        m_fields.append({entry.key(), entry.value(), {}});
    }
    // A writer whose key has no version gets a field of its own: {"a": 1, "_writers": {"b": "x"}}
    // gives a with version 1 and b with only a writer.
    for (auto entry = writers.cbegin(); entry != writers.cend(); ++entry)
        slot(entry.key()).writer = entry.value();
}

QVariantMap SyncFieldVersions::toMap() const
{
    QVariantMap map;
    QVariantMap writers;
    for (const Field &field : m_fields) {
        // In key order, so each entry goes to the end.
        if (field.version.isValid())
            map.insert(map.cend(), field.key, field.version);
        if (field.writer.isValid())
            writers.insert(writers.cend(), field.key, field.writer);
    }
    // Written even when no writer is left in it, so that a stored empty entry survives the round
    // trip.
    if (m_writersEntry)
        map.insert(writersKey, writers);
    return map;
}

std::optional<QByteArray> SyncFieldVersions::jsonData() const
{
    // The casts to QString and qint64 further down are valid only because this check has passed;
    // any other type takes the way through toMap().
    const bool plain = std::all_of(m_fields.cbegin(), m_fields.cend(), [](const Field &field) {
        return (!field.version.isValid() || field.version.typeId() == QMetaType::LongLong)
            && (!field.writer.isValid() || field.writer.typeId() == QMetaType::QString);
    });
    if (!plain)
        return vqJSONDataFromObject(toMap());

    std::string out;
    // Only a first estimate, 88 bytes for three fields; the string grows if the keys are longer.
    out.reserve(std::size_t(m_fields.size()) * 24 + 16);
    out.push_back('{');
    bool first = true;
    const auto appendKey = [&](std::string &text, const QString &key, bool &firstOfText) {
        if (!firstOfText)
            text.push_back(',');
        firstOfText = false;
        vqJSONAppendQuoted(text, key);
        text.push_back(':');
    };
    const auto appendWriters = [&] {
        appendKey(out, writersKey, first);
        out.push_back('{');
        bool firstWriter = true;
        for (const Field &field : m_fields) {
            if (!field.writer.isValid())
                continue;
            appendKey(out, field.key, firstWriter);
            vqJSONAppendQuoted(out, *static_cast<const QString *>(field.writer.constData()));
        }
        out.push_back('}');
    };
    bool writersDone = !m_writersEntry;
    for (const Field &field : m_fields) {
        if (!field.version.isValid())
            continue;
        // The writers entry takes its place in key order, as in the map.
        if (!writersDone && writersKey < field.key) {
            appendWriters();
            writersDone = true;
        }
        appendKey(out, field.key, first);
        vqJSONAppendInteger(out, *static_cast<const qint64 *>(field.version.constData()));
    }
    // No key with a version sorts after the writers entry, so it comes last.
    if (!writersDone)
        appendWriters();
    out.push_back('}');
    return QByteArray(out.data(), qsizetype(out.size()));
}

const SyncFieldVersions::Field *SyncFieldVersions::find(const QString &key) const
{
    // lower_bound() gives the first key that is not smaller, which may be a different one or the
    // end; hence the check for equality.
    const auto found = std::lower_bound(
        m_fields.cbegin(), m_fields.cend(), key,
        [](const Field &field, const QString &wanted) { return field.key < wanted; });
    return found != m_fields.cend() && found->key == key ? &*found : nullptr;
}

// Finds the key's field or inserts an empty one. The reference holds only until the next
// insertion, which may move the array.
SyncFieldVersions::Field &SyncFieldVersions::slot(const QString &key)
{
    const auto found = std::lower_bound(
        m_fields.begin(), m_fields.end(), key,
        [](const Field &field, const QString &wanted) { return field.key < wanted; });
    if (found != m_fields.end() && found->key == key)
        return *found;
    // Taken as a number first, because reserve() invalidates the iterator.
    const qsizetype at = found - m_fields.begin();
    if (m_fields.capacity() == 0)
        m_fields.reserve(usualFieldCount);
    return *m_fields.insert(at, Field {key, {}, {}});
}

QVariant SyncFieldVersions::value(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->version : QVariant();
}

std::optional<qint64> SyncFieldVersions::version(const QString &key) const
{
    const Field *field = find(key);
    if (!field)
        return std::nullopt;
    switch (vqJSONKindOf(field->version)) {
    case VqJSONKind::integer:
    case VqJSONKind::unsignedInteger:
        return field->version.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<QString> SyncFieldVersions::writer(const QString &key) const
{
    const Field *field = find(key);
    if (!field || field->writer.typeId() != QMetaType::QString)
        return std::nullopt;
    return field->writer.toString();
}

bool SyncFieldVersions::anyWriter() const
{
    return std::any_of(m_fields.cbegin(), m_fields.cend(),
                       [](const Field &field) { return field.writer.isValid(); });
}

// While the flag is off no field has a writer, so there is nothing to clear. Otherwise this key's
// writer goes, and the flag follows once no field has one, which also drops an entry that was
// stored empty.
void SyncFieldVersions::setLocal(const QString &key, qint64 version)
{
    Field &field = slot(key);
    field.version = version;
    if (!m_writersEntry)
        return;
    field.writer = QVariant();
    if (!anyWriter())
        m_writersEntry = false;
}

// The flag has to be set along with the writer: toMap(), jsonData() and setLocal() pass over
// writers while it is off.
void SyncFieldVersions::setRemote(const QString &key, qint64 version, const QString &writer)
{
    Field &field = slot(key);
    field.version = version;
    field.writer = writer;
    m_writersEntry = true;
}
