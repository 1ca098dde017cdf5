// A feeder batch of the scanning library's test scanner at 300 dpi in colour, each page read
// and encoded as PNG by our scanner device, against the scanning library's own command line
// doing the same batch into PNG files.
#include "Platform/Scan/scanner-device.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Both jobs ask for this source by the same string, so they draw the same kind of batch.
const QString feeder = QStringLiteral("Automatic Document Feeder");

// The folder is created on the first call, which main makes for the configuration, and it is
// removed with its contents when the static is destroyed at exit.
QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

void BM_ScanBatchOurs(benchmark::State &state)
{
    platform::ScannerDevice device({QStringLiteral("test:0"), {}, {}, {}});
    platform::ScanSettings settings;
    settings.resolution = 300;
    settings.mode = QStringLiteral("Color");
    settings.source = feeder;
    settings.batch = true;
    settings.extraOptions = {{QStringLiteral("test-picture"), QStringLiteral("Color pattern")}};
    qint64 pages = 0;
    qint64 bytes = 0;
    // Connected once, before the timed loop, so the two sums run on over all iterations.
    // Connecting inside the loop would count a page once more for each earlier iteration.
    QObject::connect(&device, &platform::ScannerDevice::pageScanned,
                     [&](const QByteArray &png, const QString &) {
                         ++pages;
                         bytes += png.size();
                     });
    for (auto _ : state) {
        QEventLoop loop;
        // The loop is the receiver, so its destruction at the end of the iteration also drops this
        // connection. It is made before the scan starts so that the end signal has somewhere to
        // go.
        QObject::connect(&device, &platform::ScannerDevice::scanFinished, &loop, &QEventLoop::quit);
        device.scan(settings);
        loop.exec();
    }
    // The average divides the sum by the iterations: 30 pages over 3 iterations are reported as
    // 10.
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
    state.counters["png_bytes"]
        = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

void BM_ScanBatchReference(benchmark::State &state)
{
    // scanimage fills in %d with the page number, giving page1.png, page2.png and so on.
    const QString out = workFolder().path() + QStringLiteral("/page%d.png");
    qint64 pages = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("scanimage"),
                      {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--source"),
                       feeder, QStringLiteral("--mode"), QStringLiteral("Color"),
                       QStringLiteral("--resolution"), QStringLiteral("300"),
                       QStringLiteral("--test-picture"), QStringLiteral("Color pattern"),
                       QStringLiteral("--format=png"), QStringLiteral("--batch=") + out});
        // -1 lifts the default limit of 30 seconds, which a long batch could pass.
        process.waitForFinished(-1);
        // Counting and deleting stay outside the measured time. The deletion also keeps the next
        // iteration from counting these pages again.
        state.PauseTiming();
        const QStringList written = QDir(workFolder().path()).entryList({QStringLiteral("*.png")});
        pages += written.size();
        for (const QString &name : written)
            QFile::remove(QDir(workFolder().path()).filePath(name));
        state.ResumeTiming();
    }
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
}

// The minimum time becomes part of the reported name, as "/min_time:3.000"; the goal in main must
// change with it.
BENCHMARK(BM_ScanBatchOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ScanBatchReference)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    // The test backend only, for both jobs.
    const QString config = workFolder().path() + QStringLiteral("/sane");
    QDir().mkpath(config);
    QFile list(config + QStringLiteral("/dll.conf"));
    list.open(QIODevice::WriteOnly);
    list.write("test\n");
    list.close();
    // Set before any scan begins; the scanimage process inherits it, so both jobs read the same
    // backend list.
    qputenv("SANE_CONFIG_DIR", config.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithGoals(argc, argv,
                               {{"scan-batch", "BM_ScanBatchOurs/min_time:3.000",
                                 "BM_ScanBatchReference/min_time:3.000", "<=", 1.3}});
}
