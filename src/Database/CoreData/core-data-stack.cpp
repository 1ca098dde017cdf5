/*
 * Builds the main context of a library from the bottom up: class registration, model, coordinator,
 * SQLite store, then the context on top. Each step needs the one before it, and a failure leaves
 * by exception, so no half-built context is returned. Model problems go through failSetup, while
 * errors from the folder and store steps pass through as they are.
 */
#include "Database/CoreData/core-data-stack.h"

#include "Database/CoreData/record-dependent-keys.h"
#include "Database/CoreData/undo-manager-factory.h"
#include "Generated/Schema/schema-classes.h"
#include "Libs/Extensions/files.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"

namespace {

// The default argument is evaluated where failSetup is called, so the log entry points at the
// failing step and not at this helper. Being noreturn, it lets callers use the model or its URL
// afterwards without another check.
[[noreturn]] void failSetup(const QString &message,
                            std::source_location at = std::source_location::current())
{
    vqLog().log(VqLogLevel_error, message, {}, at);
    throw VqThrowException(message);
}

// The model folder holds the model description of the record classes.
std::shared_ptr<const platform::ManagedObjectModel> loadModel(const QUrl &modelUrl)
{
    // Built up front because both failures below report it; the specific cause goes into the
    // warning logged before it.
    const QString failure
        = QStringLiteral("Error loading model from bundle at ") + modelUrl.toString();
    std::shared_ptr<const platform::ManagedObjectModel> model;
    try {
        model = platform::ManagedObjectModel::fromFile(platform::bundleResourcePath(modelUrl)
                                                       + QStringLiteral("/model.json"));
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("#db ") + QString::fromUtf8(e.what()));
        failSetup(failure);
    }
    // The typed accessors address attributes by position: a model that differs would make
    // them read the wrong values.
    if (const std::optional<QString> mismatch = vqSchemaMismatch(*model)) {
        vqLog().warning(QStringLiteral("#db The model does not fit the record classes: ")
                        + *mismatch);
        failSetup(failure);
    }
    return model;
}

} // namespace

std::shared_ptr<platform::ManagedObjectContext>
vqSetupCoreDataStack(const QUrl &sqliteUrl, const platform::Bundle &bundle,
                     std::shared_ptr<AppWorkspace> workspace)
{
    // Done before the model is loaded and long before a record can be fetched.
    vqRegisterSchemaClasses();
    vqRegisterRecordDependentKeys();

    const std::optional<QUrl> modelUrl = bundle.urlForResource(u"model", u"momd");
    if (!modelUrl)
        failSetup(QStringLiteral("Error finding model in bundle"));
    auto coordinator = platform::PersistentStoreCoordinator::create(loadModel(*modelUrl));

    // SQLite creates a missing database file but not its folder, so this has to come before the
    // store is added.
    vqEnsureFolderForFile(sqliteUrl);
    const QVariantMap options {
        {QLatin1String(platform::store_options::migratePersistentStoresAutomatically), true},
        {QLatin1String(platform::store_options::inferMappingModelAutomatically), true},
    };
    coordinator->addPersistentStore(QLatin1String(platform::PersistentStore::sqliteType), sqliteUrl,
                                    options);

    auto moc = platform::ManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::mainQueue);
    moc->setPersistentStoreCoordinator(std::move(coordinator));
    moc->setUserInfoValue(QLatin1String(vqWorkspaceUserInfoKey), std::move(workspace));
    // Holds the factory for the length of the call below; it may be null, which selects the plain
    // undo manager.
    const std::shared_ptr<UndoManagerFactory> factory = undoManagerFactory().get();
    moc->setUndoManager(factory ? factory->makeUndoManager()
                                : std::make_shared<platform::UndoManager>());
    moc->setAutomaticallyMergesChangesFromParent(true);
    return moc;
}
