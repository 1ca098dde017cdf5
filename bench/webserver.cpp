// The local web server handing out 2,000 document files of 1 MB over 8 keep-alive connections,
// against reading the same files through the asset layer (file read and checksum check) one
// after another. The library is opened anew after its files were stored, so that neither side
// is served from the asset cache of the storing run.
#include "App/app-services.h"
#include "Database/Assets/asset-store.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-system.h"
#include "Library/library-interface.h"
#include "Library/library-web-server.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Store/managed-object-context.h"
#include "support/bench-home.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace {

// The requests go round these 20 files, so each is read 100 times per iteration; 8 connections
// make 250 requests each, and 2000 MiB arrive in all.
constexpr int files = 20;
constexpr int requests = 2000;
constexpr int connections = 8;
constexpr qsizetype fileSize = 1024 * 1024;

class Window : public QKLibraryWindowController
{
};

// State shared by both benchmarks. fixture() fills it before any client thread starts, and the
// threads in fetch() only read it, which is why it has no lock.
struct Fixture
{
    QTemporaryDir root;
    QString folder;
    platform::DocumentController controller {
        [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); }};
    std::shared_ptr<QKFolvaraLibrary> library;
    QStringList uids;
    QStringList assetUrls;
    quint16 port = 0;
    QByteArray token;

    // Answers null when no document came or it is of another type. The callback writes to a local
    // variable that is checked right after the call, so it has to have run by then. The wait keeps
    // the event loop turning until the library is ready, for two minutes at most.
    std::shared_ptr<QKFolvaraLibrary> open()
    {
        std::shared_ptr<QKFolvaraLibrary> opened;
        controller.openDocument(
            QUrl::fromLocalFile(folder), false,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
                opened = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            });
        if (opened)
            vqWaitWithEventLoop([&] { return opened->libraryState() == LibraryState::ready; },
                                std::chrono::minutes(2));
        return opened;
    }
};

Fixture &fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        // Set before the first open(), so that documents opened here get the plain Window above.
        platform::setWindowControllerFactory(
            [](platform::Document &, const QString &) { return std::make_unique<Window>(); });
        f->folder = f->root.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(f->folder);
        VqStorageSystem creator(QUrl::fromLocalFile(f->folder));
        creator.setFileExtension(VqStorage::defaultFileExtension.toString());
        creator.writeNewInfoFile(vqUUID(), vqUUID(), std::nullopt);
        {
            const auto writing = f->open();
            auto &moc = *writing->mainContext();
            for (int n = 0; n < files; ++n) {
                QByteArray bytes(fileSize, Qt::Uninitialized);
                // Seeding with n gives each file its own bytes, the same in every run. The
                // generator fills whole 32-bit words, 262,144 for 1 MiB, so fileSize must stay a
                // multiple of 4.
                QRandomGenerator(quint32(n))
                    .fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                const auto document
                    = vqInsertRecord<DocumentSchema>(moc, vqUUID(), QStringLiteral("Bill"));
                // Library files are written off the main thread, as imports write them.
                std::optional<QString> url;
                std::thread storing([&] {
                    url = vqAssetStoreInLibrary(*writing, bytes, QStringLiteral("bill.pdf"),
                                                QStringLiteral("application/pdf"), {});
                });
                // Joined at once: the thread writes url through a reference, and the next line
                // needs it.
                storing.join();
                document->setVqAsset(url);
                // Both lists grow together, so one index means the same file in each: fetch() asks
                // by uid, assetReads by asset URL.
                f->uids.append(*document->uid());
                f->assetUrls.append(url.value_or(QString()));
            }
            // Saved before the close, because the second open() reads the documents back from the
            // folder.
            moc.save();
            writing->close();
        }
        f->library = f->open();
        // The server is started by this notification, so the library must be open first. Port and
        // token can be read only once webserver() is no longer null.
        platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);
        vqWaitWithEventLoop([&] { return f->library->webserver() != nullptr; },
                            std::chrono::seconds(10));
        f->port = quint16(f->library->webserver()->port());
        f->token = f->library->webserver()->token().toUtf8();
        return f;
    }();
    return *made;
}

// One keep-alive connection asking for `count` files in turn; the bytes it received. Each body
// is read straight into a buffer of its length.
qint64 fetch(int first, int count)
{
    // Runs on a client thread, so the fixture must be complete by now. Any timeout ends the whole
    // fetch with -1. The socket is created here because it may be used only in its own thread.
    const Fixture &f = fixture();
    QTcpSocket socket;
    qint64 received = 0;
    QByteArray head;
    QByteArray body;
    for (int n = 0; n < count; ++n) {
        // True in the first round, and again if the connection was lost; otherwise the open
        // connection is reused.
        if (socket.state() != QTcpSocket::ConnectedState) {
            socket.abort();
            socket.connectToHost(QHostAddress::LocalHost, f.port);
            if (!socket.waitForConnected(5000))
                return -1;
        }
        // Each client starts at another file and wraps round: first = 3 and n = 18 give file 1.
        const QByteArray uid = f.uids[(first + n) % files].toUtf8();
        socket.write("GET /asset/" + uid + "?token=" + f.token
                     + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(f.port) + "\r\n\r\n");
        head.clear();
        // Reading by lines stops exactly after the blank line, so no byte of the body ends up in
        // the head. Buffered bytes are checked first, because waitForReadyRead waits for new data
        // only.
        while (!head.endsWith("\r\n\r\n")) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(10000))
                return -1;
            head += socket.readLine();
        }
        // Header names may come in any case, hence toLower, which keeps positions. The name with
        // its colon is 15 characters: "Content-Length: 1048576" leaves " 1048576", trimmed to the
        // number. Without the header the body counts as empty.
        const qsizetype at = head.toLower().indexOf("content-length:");
        const qint64 length = at < 0
            ? 0
            : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        body.resize(length);
        // A body arrives in pieces, so each read takes what is there and continues at the offset
        // reached.
        for (qint64 have = 0; have < length;) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(10000))
                return -1;
            have += socket.read(body.data() + have, length - have);
        }
        received += length;
    }
    return received;
}

void serverGets(benchmark::State &state)
{
    // Builds the library before the timed loop and on the main thread, not in whichever client
    // came first.
    fixture();
    for (auto _ : state) {
        std::atomic<qint64> bytes {0};
        std::atomic<int> done {0};
        std::vector<std::thread> clients;
        for (int c = 0; c < connections; ++c) {
            clients.emplace_back([&, c] {
                const qint64 got = fetch(c, requests / connections);
                // A failed client subtracts the full expected total. The other seven add at most
                // 1750 MiB against minus 2000, so the sum can never match by chance.
                bytes += got < 0 ? -fileSize * requests : got;
                // Counted after the bytes are added, so when all eight are done the sum is
                // complete.
                ++done;
            });
        }
        // The handlers read the records on the main thread, which keeps serving meanwhile.
        vqWaitWithEventLoop([&] { return done.load() == connections; }, std::chrono::minutes(5));
        // Joining before the wait would block the main thread, which the handlers need to answer.
        for (std::thread &client : clients)
            client.join();
        if (bytes.load() != qint64(requests) * fileSize)
            state.SkipWithError("not every file arrived whole");
        state.SetBytesProcessed(state.bytes_processed() + bytes.load());
    }
}
// Wall-clock time, since the work happens on other threads; it also adds the "/real_time" that the
// goal in main names.
BENCHMARK(serverGets)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void assetReads(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (int n = 0; n < requests; ++n) {
            // Data that is missing adds 0, so the total falls short and the run is reported as an
            // error.
            const auto data = vqAssetDataForUrl(*f.library, f.assetUrls[n % files]);
            bytes += data ? data->size() : 0;
        }
        if (bytes != qint64(requests) * fileSize)
            state.SkipWithError("not every file was read");
    }
}
BENCHMARK(assetReads)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchHome home;
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Folvara"));
    QCoreApplication::setApplicationName(QStringLiteral("Folvara"));
    installAppServices();
    const int status = bench::runWithGoals(argc, argv,
                                           {{"webserver-asset", "serverGets/iterations:2/real_time",
                                             "assetReads/iterations:2/real_time", "<=", 2}});
    // Closed while the application object still exists, and after the last benchmark that uses the
    // library.
    fixture().library->close();
    return status;
}
