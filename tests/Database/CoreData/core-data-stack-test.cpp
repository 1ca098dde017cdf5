/*
 * Exercises the set-up that finds the model in a bundle, opens or creates the store file and
 * answers a configured main context. Problems with the bundle or the model arrive as a
 * VqThrowException with one error line in the log, while problems with the store file arrive as
 * the store's own StoreError without an error line. The helpers build temporary bundles and store
 * files, so each test works in a folder of its own. Where a store is opened successfully the tests
 * remove it from its coordinator afterwards, which also lets the same file be set up a second
 * time.
 */
#include "Cocoa/qk-undo-manager.h"
#include "Database/CoreData/core-data-stack.h"
#include "Database/CoreData/undo-manager-factory.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/store-error.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/service-override.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using platform::Bundle;
using platform::StoreError;

namespace {

QUrl storeUrlIn(const QString &folder)
{
    return QUrl::fromLocalFile(folder + QStringLiteral("/database-18.sqlite"));
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open marks
// the test as failed but does not stop the caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, and the model path lies in a subfolder of a fresh
    // bundle.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A bundle folder whose "model.momd" holds `modelJson`.
Bundle bundleWithModel(const QByteArray &modelJson)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("bundle"));
    writeFile(folder + QStringLiteral("/model.momd/model.json"), modelJson);
    return Bundle(folder);
}

// Detaches the context from its store file, so that the next set-up on the same URL starts from
// the file and not beside an open store.
void removeStores(const std::shared_ptr<platform::ManagedObjectContext> &moc)
{
    const auto coordinator = moc->persistentStoreCoordinator();
    for (const auto &store : coordinator->persistentStores())
        coordinator->removePersistentStore(store);
}

// Answers the message of the set-up's own exception type. Other exceptions pass through and fail
// the test, and a set-up that succeeds gives a text that matches no expected message.
QString setupFailure(const QUrl &url, const Bundle &bundle)
{
    try {
        vqSetupCoreDataStack(url, bundle, nullptr);
    } catch (const VqThrowException &e) {
        return e.message();
    }
    return QStringLiteral("(no VqThrowException)");
}

} // namespace

TEST(CoreDataStack, TheApplicationBundleCarriesTheModel)
{
    const std::optional<QUrl> url = Bundle::mainBundle().urlForResource(u"model", u"momd");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), "qrc:/Resources/model.momd");
    // Resource files are opened through the ":/" form of the path, so the "qrc:" URL has to be
    // translated. A URL that is not a resource gives an empty string.
    EXPECT_EQ(platform::bundleResourcePath(*url), ":/Resources/model.momd");
    EXPECT_TRUE(QFile::exists(platform::bundleResourcePath(*url) + QStringLiteral("/model.json")));
    EXPECT_EQ(platform::bundleResourcePath(QUrl(QStringLiteral("https://example.org/a"))),
              QString());
}

TEST(CoreDataStack, ABundleWithoutTheModelFailsWithOneErrorLine)
{
    LogCapture log;
    const Bundle empty(testenv::makeTempFolder(QStringLiteral("bundle")));
    const QString folder = testenv::makeTempFolder();
    EXPECT_EQ(setupFailure(storeUrlIn(folder), empty), "Error finding model in bundle");
    EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {"Error finding model in bundle"});
    // The model is looked up before the store is touched, so the failure leaves no empty database
    // file behind.
    EXPECT_FALSE(QFile::exists(storeUrlIn(folder).toLocalFile()));
}

TEST(CoreDataStack, AModelThatDoesNotLoadOrDoesNotFitTheRecordClassesFails)
{
    // The last case loads as a model but lacks an attribute the typed accessors address.
    QByteArray withoutUrlString = dbtest::applicationModelDescription().toJson();
    // Depends on the exact spacing that toJson() writes. If that changed, nothing would be
    // replaced, the model would load and this case would fail.
    withoutUrlString.replace("\"name\": \"urlString\"", "\"name\": \"urlStringRenamed\"");
    // In turn: text that does not parse, JSON whose "entities" is a number instead of a list, and
    // a well-formed model with one attribute renamed. All three must end in the same message.
    const QByteArray cases[] = {"not json", "{\"format\": 1, \"entities\": 3}", withoutUrlString};
    for (const QByteArray &json : cases) {
        SCOPED_TRACE(json.left(40).toStdString());
        LogCapture log;
        const Bundle bundle = bundleWithModel(json);
        const QString expected = QStringLiteral("Error loading model from bundle at ")
            + bundle.urlForResource(u"model", u"momd")->toString();
        EXPECT_EQ(setupFailure(storeUrlIn(testenv::makeTempFolder()), bundle), expected);
        EXPECT_EQ(log.messages(VqLogLevel_error), QStringList {expected});
    }
}

TEST(CoreDataStack, MakesTheMissingFolderAndAMainContextAsTheLibraryNeedsIt)
{
    // Neither "data" nor the folder below it exists yet, so the set-up has to create both levels
    // before it can create the file.
    const QString folder = testenv::makeTempFolder() + QStringLiteral("/data/abc123");
    const QUrl url = storeUrlIn(folder);
    // The stack keeps the workspace as an opaque object: any address serves.
    const auto owner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership with the int while pointing to it as an
    // AppWorkspace. The pointer is only stored and compared here; dereferencing it would be
    // undefined.
    const std::shared_ptr<AppWorkspace> workspace(owner,
                                                  reinterpret_cast<AppWorkspace *>(owner.get()));
    LogCapture log;
    const auto moc = vqSetupCoreDataStack(url, Bundle::mainBundle(), workspace);

    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
    EXPECT_EQ(moc->concurrencyType(), platform::ManagedObjectContext::ConcurrencyType::mainQueue);
    EXPECT_NE(std::dynamic_pointer_cast<QKUndoManager>(moc->undoManager()), nullptr);
    EXPECT_TRUE(moc->automaticallyMergesChangesFromParent());
    // With this policy a conflicting save fails instead of silently choosing a side.
    EXPECT_EQ(moc->mergePolicy(), platform::MergePolicy::error);
    const std::any stored = moc->userInfoValue(QLatin1String(vqWorkspaceUserInfoKey));
    // any_cast needs the exact stored type, so the workspace must be put in as
    // shared_ptr<AppWorkspace> and not as a raw or const pointer.
    EXPECT_EQ(std::any_cast<std::shared_ptr<AppWorkspace>>(stored), workspace);
    const auto stores = moc->persistentStoreCoordinator()->persistentStores();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores.front()->url(), url);
    EXPECT_TRUE(log.lines().isEmpty());
    removeStores(moc);

    // Without the interface's factory the context still gets an undo manager: a plain one.
    const testsupport::ServiceOverride<UndoManagerFactory> none(undoManagerFactory(), nullptr);
    // A second folder, because the first one already holds a store file.
    const auto plain = vqSetupCoreDataStack(storeUrlIn(folder + QStringLiteral("-plain")),
                                            Bundle::mainBundle(), workspace);
    ASSERT_NE(plain->undoManager(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<QKUndoManager>(plain->undoManager()), nullptr);
    removeStores(plain);
}

TEST(CoreDataStack, AStoreOfAnOlderModelGainsTheNewAttributeAndKeepsItsRecords)
{
    const QUrl url = storeUrlIn(testenv::makeTempFolder());
    // Writes the file with the application's model minus urlString on DocumentSchema, as a store
    // would look before that attribute was added. It holds one document titled "Kept".
    dbtest::writeStoreWithModel(url,
                                dbtest::editedApplicationModel([](platform::ModelDescription &d) {
                                    for (platform::EntitySpec &entity : d.entities) {
                                        if (entity.name == u"DocumentSchema")
                                            entity.attributes.removeIf([](const auto &a) {
                                                return a.name == u"urlString";
                                            });
                                    }
                                }));

    auto moc = vqSetupCoreDataStack(url, Bundle::mainBundle(), nullptr);
    platform::FetchRequest request(QStringLiteral("DocumentSchema"));
    auto documents = moc->fetch(request);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->value(u"title"), "Kept");
    // The attribute exists after the migration but has no value for old records, so the variant is
    // invalid rather than an empty text.
    EXPECT_FALSE(documents.front()->value(u"urlString").isValid());
    documents.front()->setValue(u"urlString", QStringLiteral("https://example.org/a.pdf"));
    moc->save();
    // Lets go of the records before their store is removed, so that the fetch after the second
    // set-up cannot answer from them.
    documents.clear();
    removeStores(moc);

    // The second set-up opens the file already migrated and must find the value written through
    // the new attribute.
    moc = vqSetupCoreDataStack(url, Bundle::mainBundle(), nullptr);
    documents = moc->fetch(request);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->value(u"urlString"), "https://example.org/a.pdf");
    removeStores(moc);
}

// The file is a cache that sync rebuilds: the set-up hands the store's error on unchanged and
// logs nothing, and the library decides to rebuild.
TEST(CoreDataStack, AStoreThatCannotBeOpenedFailsWithTheStoresOwnError)
{
    struct Case
    {
        const char *name;
        // Prepares the store file at the given URL before the set-up sees it.
        std::function<void(const QUrl &)> makeFile;
        StoreError::Code code;
    };
    const Case cases[] = {
        {"damaged file",
         [](const QUrl &url) { writeFile(url.toLocalFile(), QByteArray(4096, 'x')); },
         StoreError::Code::problemsWithStore},
        {"attribute the model no longer has",
         [](const QUrl &url) {
             // Here the file has more than the application's model: an added attribute can be
             // migrated, but one that the model lacks would lose data, so the set-up refuses.
             dbtest::writeStoreWithModel(url, dbtest::editedApplicationModel([](auto &d) {
                                             d.entities[1].attributes.append(
                                                 dbtest::textAttribute("legacyField"));
                                         }));
         },
         StoreError::Code::migrationFailed},
        {"attribute of another type",
         [](const QUrl &url) {
             dbtest::writeStoreWithModel(url, dbtest::editedApplicationModel([](auto &d) {
                                             for (platform::AttributeSpec &a :
                                                  d.entities[0].attributes) {
                                                 // The file stores notes as bytes while the
                                                 // application's model wants another type. Changing
                                                 // the type of an existing attribute is not migrated
                                                 // either.
                                                 if (a.name == u"notes") {
                                                     a.type = platform::AttributeType::bytes;
                                                     a.folded = false; // texts only
                                                 }
                                             }
                                         }));
         },
         StoreError::Code::migrationFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = storeUrlIn(testenv::makeTempFolder());
        c.makeFile(url);
        LogCapture log;
        try {
            vqSetupCoreDataStack(url, Bundle::mainBundle(), nullptr);
            // Without this a set-up that succeeds would pass unnoticed, since the check of the
            // code sits in the catch block.
            ADD_FAILURE() << "the set-up succeeded";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
        }
        // Only error lines are ruled out, so a line of a lower level would not fail the case.
        EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty());
    }
}
