/*
 * Keeps the open SQLite stores of one model and the callbacks that hear about saves. Stores are
 * kept in the order they were added, and lookups by URL, serial or identifier walk that list under
 * m_lock and answer null when nothing matches. The same lock guards the listeners. Opening and
 * closing a store and calling a listener happen outside the lock, so slow or re-entrant work does
 * not block the other members.
 */
#include "Platform/Store/persistent-store-coordinator.h"

#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/sqlite-store.h"
#include "Platform/Store/store-error.h"
#include "Platform/Store/store-notifications.h"

namespace platform {

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
{ }

// Callers may still hold the shared pointers that addPersistentStore() gave them, so the stores
// are closed explicitly here rather than when their last owner lets go.
PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    for (const auto &store : m_stores)
        store->close();
}

std::shared_ptr<PersistentStoreCoordinator>
PersistentStoreCoordinator::create(std::shared_ptr<const ManagedObjectModel> model)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<PersistentStoreCoordinator>(
        new PersistentStoreCoordinator(std::move(model)));
}

std::shared_ptr<PersistentStore>
PersistentStoreCoordinator::addPersistentStore(const QString &type, const QUrl &url,
                                               const QVariantMap &options)
{
    if (type != QLatin1String(PersistentStore::sqliteType))
        throw StoreError(StoreError::Code::unsupportedStoreType,
                         QStringLiteral("Unknown store type \"%1\"").arg(type));
    // Opened before the lock is taken: a long migration does not hold up other threads, and a
    // throw leaves the list as it was.
    std::shared_ptr<SqliteStore> store = SqliteStore::open(url, m_model, options);
    std::lock_guard guard(m_lock);
    m_stores.push_back(store);
    return store;
}

void PersistentStoreCoordinator::removePersistentStore(
    const std::shared_ptr<PersistentStore> &store)
{
    // Holds the store beyond the erase, so that close() runs after the lock is released. A store
    // that is not in the list is not closed, so a second removal does nothing.
    std::shared_ptr<SqliteStore> removed;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_stores.begin(); it != m_stores.end(); ++it) {
            if (it->get() == store.get()) {
                removed = *it;
                m_stores.erase(it);
                break;
            }
        }
    }
    if (removed)
        removed->close();
}

std::vector<std::shared_ptr<PersistentStore>> PersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard guard(m_lock);
    return {m_stores.begin(), m_stores.end()};
}

std::shared_ptr<PersistentStore>
PersistentStoreCoordinator::persistentStoreForURL(const QUrl &url) const
{
    std::lock_guard guard(m_lock);
    for (const auto &store : m_stores) {
        if (store->url() == url)
            return store;
    }
    return nullptr;
}

std::shared_ptr<SqliteStore> PersistentStoreCoordinator::storeForSerial(std::uint32_t serial) const
{
    std::lock_guard guard(m_lock);
    for (const auto &store : m_stores) {
        if (store->serial() == serial)
            return store;
    }
    return nullptr;
}

std::shared_ptr<SqliteStore> PersistentStoreCoordinator::firstStore() const
{
    std::lock_guard guard(m_lock);
    // The store added first; once it is removed, the next one in order takes its place.
    return m_stores.empty() ? nullptr : m_stores.front();
}

ManagedObjectID
PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl &uri) const
{
    if (uri.scheme() != QLatin1String("x-folvara"))
        return {};
    // The path "/DocumentSchema/p12" gives the parts "DocumentSchema" and "p12", and "p12" splits
    // into the kind 'p' and the key 12. A kind without a key is too short and gives a null id.
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts[1].size() < 2)
        return {};
    const EntityDescription *entity = m_model->entityNamed(parts[0]);
    const QChar kind = parts[1].front();
    bool ok = false;
    const qint64 key = parts[1].mid(1).toLongLong(&ok);
    if (!entity || !ok || (kind != QLatin1Char('p') && kind != QLatin1Char('t')))
        return {};
    std::lock_guard guard(m_lock);
    for (const auto &store : m_stores) {
        // QUrl turns the host into lower case, so an identifier with capitals would not match in
        // an exact comparison.
        if (store->identifier().compare(uri.host(), Qt::CaseInsensitive) == 0)
            return ManagedObjectID::make(*entity, store->serial(), key, kind == QLatin1Char('t'));
    }
    return {};
}

std::uint64_t PersistentStoreCoordinator::addSaveListener(SaveListener listener)
{
    std::lock_guard guard(m_lock);
    const std::uint64_t id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void PersistentStoreCoordinator::removeSaveListener(std::uint64_t id)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void PersistentStoreCoordinator::notifySave(const StoreSaveEvent &event) const
{
    std::vector<std::pair<std::uint64_t, SaveListener>> listeners;
    {
        std::lock_guard guard(m_lock);
        // Calling from a copy lets a listener add or remove listeners without locking m_lock
        // twice. In return, a listener removed during the round can still get this event.
        listeners = m_listeners;
    }
    for (const auto &entry : listeners)
        entry.second(event);
}

} // namespace platform
