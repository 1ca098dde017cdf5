/*
 * Opens real store files for tests. LibraryDatabase keeps one URL for its whole life and swaps the
 * context behind it, so reopening reads what was saved before; each close detaches the stores
 * through the coordinator before the context is let go. The free functions build altered models
 * from the bundled description and write a small store with a given model, again detaching it so
 * that the file can be opened elsewhere.
 */
#include "support/library-database.h"

#include "Database/CoreData/core-data-stack.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"
#include "support/test-environment.h"

#include <gtest/gtest.h>

namespace dbtest {

LibraryDatabase::LibraryDatabase()
    : m_url(QUrl::fromLocalFile(testenv::makeTempFolder(QStringLiteral("db"))
                                + QStringLiteral("/data/database-18.sqlite")))
{
    m_main = vqSetupCoreDataStack(m_url, platform::Bundle::mainBundle(), nullptr);
}

LibraryDatabase::~LibraryDatabase()
{
    removeStores();
}

std::shared_ptr<platform::PersistentStoreCoordinator> LibraryDatabase::coordinator() const
{
    // Null when there is no context, which turns removeStores() into a no-op.
    return m_main ? m_main->persistentStoreCoordinator() : nullptr;
}

void LibraryDatabase::removeStores()
{
    if (const auto c = coordinator()) {
        for (const auto &store : c->persistentStores())
            c->removePersistentStore(store);
    }
}

void LibraryDatabase::reopen()
{
    // The stores are found through the old context, so they are detached before it is dropped.
    // Nothing is saved here: records from insert() survive only if the caller saved the context
    // first.
    removeStores();
    m_main.reset();
    m_main = vqSetupCoreDataStack(m_url, platform::Bundle::mainBundle(), nullptr);
}

platform::ManagedObjectPtr LibraryDatabase::insert(const QString &entity, const QString &uid,
                                                   const QVariantMap &values)
{
    // Only the uid and the entries of values are set, so a title must be among them; an entry
    // named uid would replace the one given.
    platform::ManagedObjectPtr record = m_main->insertNewObject(entity);
    record->setValue(u"uid", uid);
    for (auto it = values.begin(); it != values.end(); ++it)
        record->setValue(it.key(), it.value());
    return record;
}

platform::ManagedObjectPtr LibraryDatabase::recordWithUid(const QString &entity, const QString &uid)
{
    platform::FetchRequest request(entity);
    request.setPredicate(platform::Predicate::fromFormat(u"uid == %@", {uid}));
    const auto records = m_main->fetch(request);
    // No match gives null; if several records share the uid, the first one fetched is returned.
    return records.empty() ? nullptr : records.front();
}

platform::ModelDescription applicationModelDescription()
{
    const std::optional<QString> path
        = platform::Bundle::mainBundle().pathForResource(u"model", u"momd");
    return platform::ModelDescription::fromFile(path.value_or(QString())
                                                + QStringLiteral("/model.json"));
}

std::shared_ptr<const platform::ManagedObjectModel>
editedApplicationModel(const std::function<void(platform::ModelDescription &)> &edit)
{
    platform::ModelDescription description = applicationModelDescription();
    edit(description);
    return platform::ManagedObjectModel::fromDescription(description);
}

platform::AttributeSpec textAttribute(const char *name)
{
    platform::AttributeSpec spec;
    spec.name = QLatin1String(name);
    return spec;
}

void writeStoreWithModel(const QUrl &url, std::shared_ptr<const platform::ManagedObjectModel> model)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(std::move(model));
    coordinator->addPersistentStore(QLatin1String(platform::PersistentStore::sqliteType), url);
    auto context = platform::ManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::mainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    // The given model must still have DocumentSchema with uid and title, whatever else was edited.
    const platform::ManagedObjectPtr document = context->insertNewObject(u"DocumentSchema");
    document->setValue(u"uid", QStringLiteral("doc-1"));
    document->setValue(u"title", QStringLiteral("Kept"));
    context->save();
    for (const auto &store : coordinator->persistentStores())
        coordinator->removePersistentStore(store);
}

bool waitOnMainThread(const std::function<bool()> &done)
{
    return vqWaitWithEventLoop(done, std::chrono::seconds(30));
}

} // namespace dbtest
