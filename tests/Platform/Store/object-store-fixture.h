#pragma once

#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/persistent-store-coordinator.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace storetest {

// The test model, shaped like the library's: a base entity with the common attributes, record
// kinds below it (one table), and an independent root.
//   BaseSchema: uid (indexed), title, name, deleted_, archived (Boolean objects), dateCreated,
//               dateUpdated, syncTime_ (int64 scalar), syncHistory_ (bytes)
//   DocumentSchema: gross, tax (decimal), date, busy (Boolean scalar), confirmed (Boolean
//               scalar, default true), statusCode (int32 object), category, tagsJson, content
//   ContactSchema: category (shares the column), dueDays (int16 scalar), vatId
//   TagSchema: nothing of its own
//   SettingsSchema: sImportDateRecent (float32 scalar), sReferenceCounter (int64 scalar),
//               sRate (float64 object)
//   Note: text, rank (int64 object)
platform::ModelDescription testModelDescription();
std::shared_ptr<const platform::ManagedObjectModel> testModel();

// Registers the record classes of the test model (once per process): BaseSchema records
// compute "isDeletedFlag" from deleted_ and "label" from title and name.
void registerTestClasses();

// A coordinator with one SQLite store in a fresh folder and a main-queue context on it.
class ObjectStoreFixture
{
public:
    explicit ObjectStoreFixture(std::shared_ptr<const platform::ManagedObjectModel> model
                                = testModel());
    ~ObjectStoreFixture();

    const QUrl &storeUrl() const { return m_url; }
    const std::shared_ptr<platform::PersistentStoreCoordinator> &coordinator() const
    {
        return m_coordinator;
    }
    const std::shared_ptr<platform::ManagedObjectContext> &main() const { return m_main; }

    // A private context whose parent is the main context, with the given merge policy.
    std::shared_ptr<platform::ManagedObjectContext>
    makeChild(platform::MergePolicy policy
              = platform::MergePolicy::mergeByPropertyObjectTrump) const;
    // Another root context on the same coordinator.
    std::shared_ptr<platform::ManagedObjectContext>
    makeRoot(platform::ManagedObjectContext::ConcurrencyType type) const;

    // Removes the store and opens the same file again in a new coordinator and main context.
    void reopen(std::shared_ptr<const platform::ManagedObjectModel> model = testModel());

private:
    void open(std::shared_ptr<const platform::ManagedObjectModel> model);

    QUrl m_url;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<platform::ManagedObjectContext> m_main;
};

// Runs the main thread's event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000);

platform::FetchRequest request(const QString &entity, const QString &format = {},
                               const QVariantList &arguments = {});

QVariant money(const char *text);

} // namespace storetest
