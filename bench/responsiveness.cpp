// How the window keeps answering while the library works: a library of 100,000 documents open
// in its window, a timer of the main thread due every 10 ms, while (a) 500 PDFs are imported,
// (b) a sync round applies 10,000 changes of another device and (c) 1,000 edits are saved one
// by one. For each job: the share of the 10 ms slots whose tick came more than 50 ms late, and
// the longest time between two ticks. A late tick is a moment in which the window could not
// draw or take a click.
#include "App/app-services.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Vision/recognize-text-request.h"
#include "support/bench-home.h"
#include "support/bench-logs.h"
#include "support/library-window.h"
#include "support/offscreen-platform.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int documents = 100000;
constexpr int pdfCount = 500;
constexpr int pagesPerPdf = 2;
constexpr int remoteChanges = 10000;
constexpr int linesPerTransaction = 100;
constexpr int edits = 1000;
constexpr auto tickInterval = 10ms;
constexpr auto lateAfter = 50ms;
// What a job leaves for the main thread after it reports done (merges, queued writes) is
// measured with it.
constexpr auto settling = 1s;
constexpr double goal = 0.01;
const QString writer = QStringLiteral("writerclient");
const QString otherDevice = QStringLiteral("otherdevice");

// A timer of the main thread due every 10 ms. Each 10 ms slot since the start counts once: a
// slot is served by the first tick at or after it, and is late when that tick came more than
// 50 ms after it. Slots that a stall swallowed whole count as late, so a long stall weighs
// with its length, not as one tick.
class TickRecorder
{
public:
    struct Figures
    {
        qint64 slots = 0;
        qint64 late = 0;
        double longestStallMs = 0;
        double share() const { return slots > 0 ? double(late) / double(slots) : 0; }
    };

    TickRecorder()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickInterval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_figures = {};
        m_last = Clock::now();
        m_nextSlot = m_last + tickInterval;
        m_timer.start();
    }

    Figures stop()
    {
        tick();
        m_timer.stop();
        return m_figures;
    }

private:
    void tick()
    {
        const Clock::time_point now = Clock::now();
        m_figures.longestStallMs
            = std::max(m_figures.longestStallMs,
                       std::chrono::duration<double, std::milli>(now - m_last).count());
        for (; m_nextSlot <= now; m_nextSlot += tickInterval) {
            ++m_figures.slots;
            if (now - m_nextSlot > lateAfter)
                ++m_figures.late;
        }
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    Clock::time_point m_nextSlot;
    Figures m_figures;
};

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the job, serves the event loop until it is done and a moment after, and prints its
// figures. False when the job did not finish or missed the goal.
bool measure(TickRecorder &ticks, const char *name, const std::function<void()> &start,
             const std::function<bool()> &done)
{
    ticks.start();
    const Clock::time_point began = Clock::now();
    start();
    const bool finished = vqWaitWithEventLoop(done, std::chrono::minutes(30));
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    runEventLoopFor(settling);
    const TickRecorder::Figures figures = ticks.stop();
    std::printf("RESPONSIVENESS %s: %s in %.1f s, %lld slots of 10 ms, %lld late, longest stall "
                "%.0f ms\n",
                name, finished ? "done" : "NOT DONE", seconds,
                static_cast<long long>(figures.slots), static_cast<long long>(figures.late),
                figures.longestStallMs);
    std::printf("STALL responsiveness-%s %.0f ms\n", name, figures.longestStallMs);
    std::printf("RATIO responsiveness-%s %.4f goal <= %g\n", name, figures.share(), goal);
    std::fflush(stdout);
    return finished && figures.share() <= goal;
}

QList<QUrl> invoicePdfs(const QString &folder)
{
    QProcess script;
    script.start(QStringLiteral("python3"),
                 {QStringLiteral(FOLVARA_BENCH_SCRIPTS_DIR "/make-invoice-pdfs.py"), folder,
                  QString::number(pdfCount), QString::number(pagesPerPdf)});
    if (!script.waitForFinished(600000) || script.exitCode() != 0)
        std::fprintf(stderr, "make-invoice-pdfs.py failed: %s\n",
                     script.readAllStandardError().constData());
    QList<QUrl> urls;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        urls.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    return urls;
}

// The chain of another device that edits the notes of the first `remoteChanges` documents,
// written into `staging` (a folder laid out as a library) and chained to the library's info
// file. Answers the number of transactions.
qint64 writeOtherDeviceChain(const QString &libraryFolder, const QString &staging)
{
    VqStorageSystem library(QUrl::fromLocalFile(libraryFolder));
    library.setFileExtension(VqStorage::defaultFileExtension.toString());
    std::optional<QString> previous = library.checksum({QStringLiteral("info.json")});
    VqStorageSystem storage(QUrl::fromLocalFile(staging));
    storage.setFileExtension(library.fileExtension());
    QVariantList lines;
    qint64 index = 0;
    for (int n = 0; n < remoteChanges; ++n) {
        lines.append(QVariantMap {{"_id", bench::benchDocumentUid(n)},
                                  {"_type", "doc"},
                                  {"_v", 2},
                                  {"notes", QStringLiteral("edited elsewhere %1").arg(n)}});
        if (lines.size() < linesPerTransaction && n + 1 < remoteChanges)
            continue;
        const auto path = vqNumberedFilePath(QStringLiteral("transactions"), otherDevice, index++,
                                             storage.fileExtension());
        storage.write(transactionData(lines, 1'700'000'100, previous, std::nullopt), *path);
        previous = storage.checksum(*path);
        lines.clear();
    }
    return index;
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    bench::useOffscreenPlatformByDefault();
    VqWebToPDF::prepareProcessEnvironment(); // the window's web views, as the program starts them
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    const bench::BenchHome home;
    QApplication application(argc, argv);
    installAppServices();

    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Bench.folvara-space");
    QDir().mkpath(folder);
    bench::writeBenchLogs(folder, writer, documents, 1, linesPerTransaction);
    const QList<QUrl> pdfs = invoicePdfs(root.path() + QStringLiteral("/pdfs"));
    const QString staging = root.path() + QStringLiteral("/staging");
    const qint64 remoteTransactions = writeOtherDeviceChain(folder, staging);

    bench::AppWindowShell app(root.path() + QStringLiteral("/defaults.ini"));
    // The first opening builds the local database from the logs; the jobs run in the window of
    // the opening after, as on any later day.
    if (const auto first = bench::openLibraryWindow(app, folder))
        first->close();
    const std::shared_ptr<QKFolvaraLibrary> library = bench::openLibraryWindow(app, folder);
    const auto manager
        = library ? std::dynamic_pointer_cast<VqSyncManager>(library->sync()) : nullptr;
    const auto moc = library ? library->mainContext() : nullptr;
    if (!library || !manager || !moc || library->count() != documents) {
        std::fprintf(stderr, "the library did not open with every document\n");
        return 2;
    }
    std::printf("%d documents open in the window; %d PDFs of %d pages, %lld transactions of "
                "another device, %d edits\n",
                documents, int(pdfs.size()), pagesPerPdf,
                static_cast<long long>(remoteTransactions), edits);
    std::fflush(stdout);

    TickRecorder ticks;
    bool met = true;

    auto session = std::make_shared<QKImportSession>();
    platform::OperationQueue &imports = library->importModule()->importQueue();
    met = measure(
              ticks, "import", [&] { library->importModule()->addImport(pdfs, session); },
              [&] { return imports.operationCount() == 0; })
        && met;
    if (session->importCount() != pdfs.size())
        std::fprintf(stderr, "only %d of %d PDFs were imported\n", session->importCount(),
                     int(pdfs.size()));

    met = measure(
              ticks, "sync",
              [&] {
                  // The other device's files arrive at once, as a cloud drive delivers them.
                  QDir().rename(staging + QStringLiteral("/transactions/") + otherDevice,
                                folder + QStringLiteral("/transactions/") + otherDevice);
                  library->doSync();
              },
              [&] {
                  return manager->remoteIndex(otherDevice) == remoteTransactions
                      && !manager->syncActive();
              })
        && met;

    const auto edited
        = vqFetch(*moc, QStringLiteral("DocumentSchema"),
                  [](platform::FetchRequest &request) { request.setFetchLimit(edits); });
    int saved = 0;
    QTimer next;
    next.setInterval(0);
    QObject::connect(&next, &QTimer::timeout, [&] {
        // One edit of one document, saved as the detail pane saves it, per turn of the loop.
        if (saved >= int(edited.size())) {
            next.stop();
            return;
        }
        edited[std::size_t(saved)]->setValue(u"notes", QStringLiteral("edited here %1").arg(saved));
        vqSaveAndHandleError(*moc);
        ++saved;
    });
    met = measure(
              ticks, "edits", [&] { next.start(); }, [&] { return saved >= int(edited.size()); })
        && met;
    if (int(edited.size()) != edits)
        std::fprintf(stderr, "only %d documents to edit\n", int(edited.size()));

    library->close();
    return met ? 0 : 1;
}
