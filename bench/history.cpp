// The history of one document with 2,000 transactions as the history route gathers it (status
// lookup, every transaction file read and parsed through the storage layer, the document's
// lines, device names, references, the document itself), against reading and parsing the same
// files through the storage layer alone.
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Store/managed-object-context.h"
#include "Web/Vue/History/history-service.h"
#include "Web/Vue/History/history-transaction-ref.h"
#include "support/bench-home.h"
#include "support/bench-library.h"
#include "support/ratio.h"
#include "support/temporary-store.h"

#include <QCoreApplication>
#include <QDir>
#include <memory>
#include <thread>

namespace {

constexpr int transactionCount = 2000;

// Both benchmarks share this state. The base supplies the temporary folder and the main context,
// while `refs` lists every transaction file of the document, so the baseline needs no status
// lookup of its own.
struct History : bench::TemporaryStore
{
    std::shared_ptr<BenchLibrary> library;
    QString uid = vqUUID();
    QList<HistoryTransactionRef> refs;
};

History &history()
{
    // Built on the first call and never deleted, so the setup cost is paid once and no destructor
    // of it runs at exit.
    static History *made = [] {
        auto *h = new History;
        const QString root = h->folder.path() + QStringLiteral("/Office.folvara-space");
        QDir().mkpath(root);
        {
            // The inner scope ends the creator's life before the library is opened on the same
            // folder.
            VqStorageSystem creator(QUrl::fromLocalFile(root));
            creator.setFileExtension(VqStorage::defaultFileExtension.toString());
            creator.writeNewInfoFile(vqUUID(), vqUUID(), std::nullopt);
        }
        h->library = std::make_shared<BenchLibrary>(root);
        h->library->open(std::nullopt, true);
        const QString contact = vqUUID();
        vqInsertRecord<ContactSchema>(*h->main, contact, QStringLiteral("Office Ltd"));
        vqInsertRecord<DocumentSchema>(*h->main, h->uid, QStringLiteral("Invoice"));
        h->main->save();

        VqStorage &storage = *h->library->storage();
        VqSyncManager &sync = *h->library->manager();
        const QString client = sync.config().localClientId;
        // Library files are written off the main thread, as sync writes them.
        std::thread writer([&] {
            // The loop index is also the file number, while `_v` starts at 1: n = 0 gives version
            // 1 and amount 100, n = 1999 gives version 2000 and amount 2099.
            for (int n = 0; n < transactionCount; ++n) {
                QVariantMap line {
                    {"_id", h->uid},     {"_type", "doc"},
                    {"_v", n + 1},       {"title", QStringLiteral("Invoice %1").arg(n)},
                    {"amount", 100 + n}, {"updated", 1'700'000'000 + n}};
                // Every tenth line names the contact (n = 0, 10, ... 1990), so 200 of the 2,000
                // lines carry a reference to another record.
                if (n % 10 == 0)
                    line.insert(QStringLiteral("contact"), contact);
                // Folder, client, number and extension here must match the path built in
                // `readAndParse`, or the baseline would not find the files.
                storage.write(transactionData({line}, 1'700'000'000 + n, std::nullopt, vqUUID()),
                              *vqNumberedFilePath(QStringLiteral("transactions"), client, n,
                                                  storage.fileExtension()));
                // Registering the number under the document's id lets `transactionRefs` list the
                // file below; a file written without this step would be missing from `refs`.
                sync.statusStorage().withLock(
                    [&](SyncStatus &status) { status.addTransaction(h->uid, client, n); });
            }
        });
        // Join before the status is read, so that all 2,000 entries are in it. The thread also
        // holds references to locals of this lambda, which must outlive it.
        writer.join();
        h->refs = transactionRefs(sync.statusStorage().value(), h->uid);
        return h;
    }();
    return *made;
}

void gathered(benchmark::State &state)
{
    History &h = history();
    // The first two are plain pointers borrowed from the library, which `h` keeps alive for the
    // whole process.
    const HistorySources sources {h.library->manager().get(), h.library->storage().get(), h.main};
    qsizetype entries = 0;
    for (auto _ : state) {
        const SyncHistoryInfo info = loadRawHistory(h.uid, sources);
        entries = info.transactions.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}

void readAndParse(benchmark::State &state)
{
    History &h = history();
    VqStorage &storage = *h.library->storage();
    qsizetype lines = 0;
    for (auto _ : state) {
        // Reset on each pass so that the counter describes one pass: with one line per file it
        // ends at 2,000, where a running sum over ten passes would reach 20,000.
        lines = 0;
        for (const HistoryTransactionRef &ref : h.refs) {
            // Both results are dereferenced unchecked, which relies on the setup having written a
            // file for every ref.
            const std::optional<QByteArray> data = storage.read(*vqNumberedFilePath(
                QStringLiteral("transactions"), ref.clientId, ref.index, storage.fileExtension()));
            lines += transactionParse(*data, SyncTransactionParsing::lenient).lines.size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

// The iteration count becomes part of the reported name, here `history/iterations:10`. The goal in
// `main` looks the runs up by these names, so change both together.
BENCHMARK(gathered)->Name("history")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(readAndParse)->Name("read-and-parse")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);
    return bench::runWithGoals(
        argc, argv,
        {{"history", "history/iterations:10", "read-and-parse/iterations:10", "<=", 1.5}});
}
