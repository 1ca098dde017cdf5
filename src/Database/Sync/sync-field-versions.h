#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The field versions of one record: per field key the version of the last accepted change of
// that field and, where another device wrote the value, that writer's client id. The record
// stores them as one JSON object, key → version, with the writers as an object under
// writersKey (toMap(), and the constructor from that form).
//
// A rebuild holds one for every record of the library while it runs, so they are kept as one
// array sorted by key instead of two maps: a map node per field and writer was the largest
// part of a rebuild's memory. A copy shares the array until one of them changes.
class SyncFieldVersions
{
public:
    static inline const QString writersKey = QStringLiteral("_writers");

    SyncFieldVersions() = default;
    // Every entry is kept as it is, a version that is no whole number included; a writers
    // entry that is no object counts as an empty one.
    explicit SyncFieldVersions(const QVariantMap &stored);
    QVariantMap toMap() const;
    // The bytes the record stores: vqJSONDataFromObject(toMap()), written straight from the
    // array where every version is a number and every writer a text.
    std::optional<QByteArray> jsonData() const;

    bool isEmpty() const { return m_fields.isEmpty() && !m_writersEntry; }
    // The version as stored, or an invalid value.
    QVariant value(const QString &key) const;
    // The version when it is a whole number; anything else is no version.
    std::optional<qint64> version(const QString &key) const;
    // The writer's client id; nothing where this machine wrote the value.
    std::optional<QString> writer(const QString &key) const;
    bool hasWritersEntry() const { return m_writersEntry; }

    // This machine's value: a writer recorded for the key goes, and the writers entry with
    // its last writer.
    void setLocal(const QString &key, qint64 version);
    void setRemote(const QString &key, qint64 version, const QString &writer);

    bool operator==(const SyncFieldVersions &other) const
    {
        return m_writersEntry == other.m_writersEntry && m_fields == other.m_fields;
    }

private:
    struct Field
    {
        QString key;
        QVariant version; // invalid: only a writer is known
        QVariant writer; // invalid: this machine
        bool operator==(const Field &) const = default;
    };

    const Field *find(const QString &key) const;
    Field &slot(const QString &key);
    bool anyWriter() const;

    QList<Field> m_fields; // by key, as the stored object orders them
    bool m_writersEntry = false; // the stored form has writersKey
};
