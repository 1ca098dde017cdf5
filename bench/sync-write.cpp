// Local edits written as transactions: each edit of one record saved in the library's main
// context, which collects it and keeps it in the unwritten-changes file before the save
// returns, while the writer numbers, chains, seals and stores its transaction; the run ends
// when the last one is stored. Against sealed writes of the same transaction bytes through the
// storage alone, in the same run.
#include "Database/CoreData/core-data-stack.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/storage-system.h"
#include "Database/Storage/sync-presenter.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "support/bench-home.h"
#include "support/bench-library.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

constexpr int edits = 10000;
const QString password = QStringLiteral("bench password");

// The bytes of one title edit's transaction, as the edits below write them.
QByteArray titleEditTransaction()
{
    const QVariantMap change {{"_id", "0123456789abcdefghjkmnpqr0"},
                              {"_type", "contact"},
                              {"_v", qint64(1234)},
                              {"title", "Contact title 1234"}};
    return transactionData({change}, 1'700'000'000, QStringLiteral("p").repeated(43), std::nullopt);
}

void editsSavedAndWritten(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString libraryFolder = folder.path() + "/Library";
    VqStorageSystem creator(QUrl::fromLocalFile(libraryFolder));
    creator.setFileExtension(VqStorage::defaultFileExtension.toString());
    creator.writeNewInfoFile(QStringLiteral("bench"), QStringLiteral("creator"), password);
    const auto library = std::make_shared<BenchLibrary>(libraryFolder);
    library->open(creator.encryptionKey(), false);
    const auto &manager = library->manager();
    const auto main
        = vqSetupCoreDataStack(localDatabaseUrl(manager->config().workspaceId, *library->fileURL()),
                               platform::Bundle::mainBundle(), nullptr);
    manager->attachChangeObserver(main);
    const auto contact = vqInsertRecord<ContactSchema>(*main, std::nullopt, QStringLiteral("c"));
    main->save();
    qint64 n = 0;
    for (auto _ : state) {
        contact->setTitle(QStringLiteral("Contact title %1").arg(++n));
        main->save(); // returns before the transaction is stored
        if (n == state.max_iterations)
            manager->waitForWrites(); // timed: the job is done when every edit is stored
    }
    if (manager->statusStorage().value().localIndex != n + 1)
        state.SkipWithError("not every edit was written");
    manager->detachChangeObserver();
    for (const auto &store : main->persistentStoreCoordinator()->persistentStores())
        main->persistentStoreCoordinator()->removePersistentStore(store);
}

void storageWritesAlone(benchmark::State &state)
{
    QTemporaryDir folder;
    VqStorageSystem storage(QUrl::fromLocalFile(folder.path()));
    storage.setFileExtension(VqStorage::defaultFileExtension.toString());
    storage.writeNewInfoFile(QStringLiteral("bench"), QStringLiteral("creator"), password);
    const QByteArray data = titleEditTransaction();
    qint64 n = 0;
    for (auto _ : state) {
        const QByteArray stored
            = storage.write(data,
                            *vqNumberedFilePath(QStringLiteral("transactions"), QStringLiteral("c"),
                                                n++, storage.fileExtension()));
        benchmark::DoNotOptimize(stored.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    const bench::BenchHome home;
    QCoreApplication application(argc, argv); // the main context's thread
    const auto editsEach = [](benchmark::internal::Benchmark *b) {
        b->Iterations(edits)->Unit(benchmark::kMicrosecond);
    };
    bench::registerInTurns({{"editsSavedAndWritten", editsSavedAndWritten, editsEach},
                            {"storageWritesAlone", storageWritesAlone, editsEach}});
    return bench::runWithGoals(argc, argv,
                               {{"sync-write", "editsSavedAndWritten/iterations:10000",
                                 "storageWritesAlone/iterations:10000", "<=", 1.5}});
}
