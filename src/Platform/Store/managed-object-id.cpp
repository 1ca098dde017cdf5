/*
 * Makes record identities, prints them as URLs, and compares and hashes them by the root of their
 * entity's inheritance tree, so that ids naming one record through a parent and through a
 * sub-entity meet in the same map entry.
 */
#include "Platform/Store/managed-object-id.h"

#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/store-identity.h"

namespace platform {

ManagedObjectID ManagedObjectID::make(const EntityDescription &entity, std::uint32_t storeSerial,
                                      std::int64_t primaryKey, bool temporary)
{
    ManagedObjectID id;
    id.m_entity = &entity;
    id.m_storeSerial = storeSerial;
    id.m_primaryKey = primaryKey;
    id.m_temporary = temporary;
    return id;
}

ManagedObjectID ManagedObjectID::permanent() const
{
    ManagedObjectID id = *this;
    id.m_temporary = false;
    return id;
}

bool ManagedObjectID::operator==(const ManagedObjectID &other) const
{
    if (m_primaryKey != other.m_primaryKey || m_storeSerial != other.m_storeSerial)
        return false;
    if (m_entity == other.m_entity)
        return true;
    // The pointers differ here, so a null on either side means that one id has no entity, and the
    // two are unequal.
    return m_entity && other.m_entity && &m_entity->rootEntity() == &other.m_entity->rootEntity();
}

std::size_t ManagedObjectID::hash() const noexcept
{
    const std::uint64_t k = std::uint64_t(m_primaryKey) * 0x9E3779B97F4A7C15ull;
    const std::uintptr_t root = m_entity ? std::uintptr_t(&m_entity->rootEntity()) : 0;
    // Uses the root and not the entity itself, because ids that are equal under operator== must
    // hash alike.
    return std::size_t(k ^ (std::uint64_t(m_storeSerial) << 48) ^ (root >> 4));
}

QUrl ManagedObjectID::uriRepresentation() const
{
    if (isNull())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("x-folvara"));
    url.setHost(storeIdentifierForSerial(m_storeSerial));
    // Key 42 of entity Note gives the path /Note/t42 while the id is temporary and /Note/p42 once
    // it is permanent.
    url.setPath(QLatin1Char('/') + m_entity->name() + QLatin1Char('/')
                + (m_temporary ? QLatin1Char('t') : QLatin1Char('p'))
                + QString::number(m_primaryKey));
    return url;
}

} // namespace platform
