#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace platform {

class EntityDescription;

// The identity of one record across every context of a coordinator: its store, its entity and
// its primary key. A small value; copy it freely and pass it between threads (unlike records).
//
// A record gets its primary key when it is inserted, so its identity never changes: the id of
// a record that was never saved is temporary (isTemporaryID()), and the same id turns
// permanent once the record is in the store. Equality and hashing ignore that flag, so maps
// keyed by ids keep working across a save.
class ManagedObjectID
{
public:
    ManagedObjectID() = default;

    bool isNull() const { return m_entity == nullptr; }
    const EntityDescription *entity() const { return m_entity; }
    bool isTemporaryID() const { return m_temporary; }

    // "x-folvara://<store identifier>/<entity>/p<key>", with "t<key>" for a temporary id.
    QUrl uriRepresentation() const;
    QString description() const { return uriRepresentation().toString(); }

    // The store's own parts; for the store implementation and diagnostics.
    std::int64_t primaryKey() const { return m_primaryKey; }
    std::uint32_t storeSerial() const { return m_storeSerial; }

    bool operator==(const ManagedObjectID &other) const;
    bool operator!=(const ManagedObjectID &other) const { return !(*this == other); }
    std::size_t hash() const noexcept;

    // For the store: ids are made only by stores and contexts.
    static ManagedObjectID make(const EntityDescription &entity, std::uint32_t storeSerial,
                                std::int64_t primaryKey, bool temporary);
    ManagedObjectID permanent() const;

private:
    const EntityDescription *m_entity = nullptr;
    std::int64_t m_primaryKey = 0;
    std::uint32_t m_storeSerial = 0;
    bool m_temporary = false;
};

inline size_t qHash(const ManagedObjectID &id, size_t seed = 0) noexcept
{
    return id.hash() ^ seed;
}

} // namespace platform

template<>
struct std::hash<platform::ManagedObjectID>
{
    std::size_t operator()(const platform::ManagedObjectID &id) const noexcept { return id.hash(); }
};

Q_DECLARE_METATYPE(platform::ManagedObjectID)
