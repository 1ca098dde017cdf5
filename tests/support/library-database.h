#pragma once

#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/model-description.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class AppWorkspace;

namespace dbtest {

// A library database as a library opens it: vqSetupCoreDataStack() over the application's own
// model, in a fresh folder. The destructor removes the stores, as a library's close path does,
// so that the file can be opened again.
class LibraryDatabase
{
public:
    LibraryDatabase();
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;

    const QUrl &storeUrl() const { return m_url; }
    const std::shared_ptr<platform::ManagedObjectContext> &main() const { return m_main; }
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator() const;

    // Closes the stack and sets it up again on the same file.
    void reopen();
    // Detaches every store of the coordinator, as closing a library does.
    void removeStores();

    // A record inserted into the main context with a uid, title and the given values by key.
    platform::ManagedObjectPtr insert(const QString &entity, const QString &uid,
                                      const QVariantMap &values = {});
    // The record with that uid as the main context sees it.
    platform::ManagedObjectPtr recordWithUid(const QString &entity, const QString &uid);

private:
    QUrl m_url;
    std::shared_ptr<platform::ManagedObjectContext> m_main;
};

// The application's model description as the bundle holds it.
platform::ModelDescription applicationModelDescription();
// The application's model with `edit` applied to its description (an older or newer version).
std::shared_ptr<const platform::ManagedObjectModel>
editedApplicationModel(const std::function<void(platform::ModelDescription &)> &edit);

// An optional text attribute, for edited models.
platform::AttributeSpec textAttribute(const char *name);

// Writes a store file at `url` with `model` and one document "doc-1" titled "Kept".
void writeStoreWithModel(const QUrl &url,
                         std::shared_ptr<const platform::ManagedObjectModel> model);

// Runs the main thread's event loop until `done` holds (at most 30 s, a bound against hangs).
bool waitOnMainThread(const std::function<bool()> &done);

} // namespace dbtest
