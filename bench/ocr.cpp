// Text recognition of 20 A4 pages scanned at 300 dpi: ours on a pool of worker threads against
// the `tesseract` command line reading the same PNG files one after another. Prints the share
// of the known words that each recognised. Then invoices scanned at 200 dpi into JPEG and
// imported as PDF pages, read the way the import reads them (the page drawn for recognition),
// against the command line on the same JPEG files with the same language: the share of words
// read right, ours against the command line's.
#include "Import/OCR/vq-vision-ocr.h"
#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/Image/image-codecs.h"
#include "Platform/Image/image-data.h"
#include "Platform/Vision/recognize-text-request.h"
#include "support/ratio.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Draws invoice-like pages from seeded random words, so the text on them is known exactly and two
// readers can be scored on it. main builds the PNG pages first; the timed benchmarks then read
// them and leave the words in oursRead and commandLineRead, which main scores after the run. The
// scans go another way, outside the benchmarks: built at first use, read once by each side and
// scored by the same wordAccuracy. Pages are matched by index, so a page that yields nothing must
// still keep its place.
constexpr int pageCount = 20;
constexpr int dpi = 300;
// A4 at 300 dpi: 595.276 * 300 / 72 is 2480.3 and 841.89 * 300 / 72 is 3507.9, which renderPage
// rounds to the same size. Only the line that main prints uses it, so change it together with dpi.
constexpr QSize a4Pixels(2480, 3508);
constexpr QSizeF a4Points(595.276, 841.89);
constexpr int margin = 200;

// paths[i] and words[i] belong to the same page. The folder has to outlive the reading, because
// QTemporaryDir deletes its directory when it is destroyed.
struct Corpus
{
    QTemporaryDir folder;
    QStringList paths;
    QList<QStringList> words; // the known words of each page, in reading order
};

// An invoice-like page: lines of words in a face of `points` size, at `resolution` dpi.
QImage renderPage(unsigned seed, QStringList &words, int resolution = dpi, int points = 11)
{
    const QSize pixels(int(std::lround(a4Points.width() * resolution / 72)),
                       int(std::lround(a4Points.height() * resolution / 72)));
    // margin is in pixels at 300 dpi and shrinks with the resolution: at 200 dpi, 200 * 200 / 300
    // gives 133.
    const int edge = margin * resolution / dpi;
    // No entry may contain a space: the command line's output is split at white space, so an entry
    // of two words could never match.
    static const char *const vocabulary[]
        = {"Invoice",  "No.",      "2024-0815", "Date:",    "01.03.2024", "Amount",
           "1,234.56", "EUR",      "VAT",       "19%",      "Total",      "net",
           "Office",   "supplies", "Miller",    "Ltd",      "IBAN",       "DE89370400440532013000",
           "Payable",  "until",    "Customer",  "delivery", "order",      "paper",
           "12.50",    "quantity", "price"};
    constexpr int vocabularySize = int(std::size(vocabulary));

    QImage page(pixels, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Points become pixels, rounded down: 11 points at 300 dpi give 45 pixels, 6 points at 200 dpi
    // give 16.
    font.setPixelSize(points * resolution / 72);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    std::mt19937 random(seed);
    for (int y = edge + metrics.ascent(); y < pixels.height() - edge;
         y += metrics.height() * 3 / 2) {
        QString line;
        const int count = 3 + int(random() % 7);
        for (int i = 0; i < count; ++i) {
            const QString word = QString::fromLatin1(vocabulary[random() % vocabularySize]);
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            // A word that would cross the right margin ends the line and is dropped before it
            // reaches `words`, so the known words are exactly the drawn ones.
            if (metrics.horizontalAdvance(longer) > pixels.width() - 2 * edge)
                break;
            line = longer;
            words.append(word);
        }
        painter.drawText(edge, y, line);
    }
    painter.end();
    // Grey with one byte per pixel, which the noise loop in scanCorpus relies on when it indexes a
    // scan line by x.
    return page.convertToFormat(QImage::Format_Grayscale8);
}

// Built at the first call and kept until the process ends, so the reference stays valid. main
// calls it before the benchmarks, which keeps the drawing and saving out of their times.
const Corpus &corpus()
{
    static const Corpus *const data = [] {
        auto *c = new Corpus;
        for (int i = 0; i < pageCount; ++i) {
            QStringList words;
            QImage page = renderPage(unsigned(i + 1), words);
            page.setDotsPerMeterX(int(dpi / 0.0254));
            page.setDotsPerMeterY(int(dpi / 0.0254));
            const QString path = c->folder.filePath(QStringLiteral("page-%1.png").arg(i));
            if (!page.save(path))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            // The path is added even if the save failed, so that paths and words stay in step.
            c->paths.append(path);
            c->words.append(words);
        }
        return c;
    }();
    return *data;
}

// The longest common subsequence of the known and the recognised words, as a share of the
// known words: a word counts when it was read right and in its place.
double wordAccuracy(const QList<QStringList> &known, const QList<QStringList> &read)
{
    // Matches and known words are summed over the pages before dividing, so a page with more words
    // weighs more. Known "Total net EUR" read as "Total EUR" gives 2 of 3, or 0.667. Extra words
    // that were read cost nothing by themselves.
    qsizetype matched = 0, total = 0;
    for (qsizetype page = 0; page < known.size(); ++page) {
        const QStringList &a = known[page];
        // A page missing from `read` counts as empty: its known words still enter the total, and
        // none of them match.
        const QStringList b = page < read.size() ? read[page] : QStringList();
        // Two rows stand in for the whole table. Element 0 stays 0 in both, as the border of the
        // recurrence.
        std::vector<int> previous(b.size() + 1), current(b.size() + 1);
        for (qsizetype i = 1; i <= a.size(); ++i) {
            for (qsizetype j = 1; j <= b.size(); ++j)
                current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1
                                                  : std::max(previous[j], current[j - 1]);
            std::swap(previous, current);
        }
        // The swap has left the last finished row in `previous`; with no known words it is still
        // all zeros.
        matched += previous[b.size()];
        total += a.size();
    }
    return total ? double(matched) / double(total) : 0;
}

// The options of a fresh installation, limited to the one language the command line reads.
VqVisionOCR::Options benchOptions()
{
    VqVisionOCR::Options options;
    options.guessLanguage = false;
    return options;
}

// Filled by the two benchmarks and scored in main after the run. A list whose benchmark did not
// finish a round stays empty and scores 0.
QList<QStringList> oursRead;
QList<QStringList> commandLineRead;

void BM_RecognisePagesOurs(benchmark::State &state)
{
    const Corpus &data = corpus();
    // hardware_concurrency may return 0 when the number is unknown; the clamp then still gives one
    // worker.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (auto _ : state) {
        // One slot per page, written only by the worker that took the page.
        std::vector<QStringList> read(pageCount);
        std::atomic<int> next {0};
        std::atomic<bool> failed {false};
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&] {
                // The atomic increment hands each index to one worker, so a free worker takes the
                // next page, and a worker that gets 20 or more stops.
                for (int i = next++; i < pageCount; i = next++) {
                    const QImage bitmap(data.paths[i]);
                    const bool ran = VqVisionOCR::perform(
                        {a4Points, {bitmap}}, benchOptions(),
                        [&read, i](std::optional<SmartFoundPage> page,
                                   std::optional<VqVisionOCRError>) {
                            // Each item's text is appended whole, so it matches only if the item
                            // is a single word; readWords below splits at spaces instead. An item
                            // without text adds an empty string, which matches no known word.
                            for (const SmartFoundItem &item : page
                                     ? page->items.value_or(QList<SmartFoundItem>())
                                     : QList<SmartFoundItem>())
                                read[i].append(item.text.value_or(QString()));
                        });
                    failed = failed || !ran;
                }
            });
        }
        // The slots may be read only after the joins, when no worker can write to them any more.
        for (std::thread &thread : pool)
            thread.join();
        if (failed) {
            state.SkipWithError("recognition failed");
            break;
        }
        oursRead = QList<QStringList>(read.begin(), read.end());
    }
    state.counters["workers"] = workers;
    // The reported bytes per second therefore read as pages per second.
    state.SetBytesProcessed(state.iterations() * pageCount); // a "byte" is a page
}

void BM_RecognisePagesCommandLine(benchmark::State &state)
{
    const Corpus &data = corpus();
    for (auto _ : state) {
        QList<QStringList> read;
        for (const QString &path : data.paths) {
            QProcess process;
            // A new process for each page, so its start and the loading of the language data are
            // part of the measured time. The two settings switch off the system and frequent-word
            // dictionaries.
            process.start(QStringLiteral("tesseract"),
                          {path, QStringLiteral("stdout"), QStringLiteral("-l"),
                           QStringLiteral("eng"), QStringLiteral("--dpi"), QString::number(dpi),
                           QStringLiteral("-c"), QStringLiteral("load_system_dawg=0"),
                           QStringLiteral("-c"), QStringLiteral("load_freq_dawg=0")});
            // Waits up to ten minutes for a page; waitForFinished also returns false when the
            // program could not be started. The return leaves commandLineRead unset.
            if (!process.waitForFinished(600000) || process.exitCode() != 0) {
                state.SkipWithError("tesseract failed");
                return;
            }
            read.append(QString::fromUtf8(process.readAllStandardOutput())
                            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
        }
        commandLineRead = read;
    }
    state.SetBytesProcessed(state.iterations() * pageCount);
}

constexpr int scanCount = 6;
constexpr int scanDpi = 200;

// Invoices as a scanner gives them: small print at 200 dpi, slightly grey paper with some
// noise, JPEG. Each is
// kept as its JPEG file and as a PDF page made of it, as an import makes one.
struct ScanCorpus
{
    // The three lists share one index per scan.
    QTemporaryDir folder;
    QStringList jpegPaths;
    QList<QByteArray> pdfs;
    QList<QStringList> words;
};

const ScanCorpus &scanCorpus()
{
    static const ScanCorpus *const data = [] {
        auto *c = new ScanCorpus;
        // The fixed seed gives the same noise in every run, so the scores of two runs can be
        // compared.
        std::mt19937 noise(5);
        for (int i = 0; i < scanCount; ++i) {
            QStringList words;
            QImage page = renderPage(unsigned(100 + i), words, scanDpi, 6);
            for (int y = 0; y < page.height(); ++y) {
                uchar *line = page.scanLine(y);
                // Lowers the contrast and adds noise from -4 to 4: white 255 becomes 229 + 14 =
                // 243, so 239 to 247, and black 0 becomes 10 to 18.
                for (int x = 0; x < page.width(); ++x)
                    line[x]
                        = uchar(std::clamp(int(line[x] * 0.9) + 14 + int(noise() % 9) - 4, 0, 255));
            }
            page.setDotsPerMeterX(int(std::lround(scanDpi / 0.0254)));
            page.setDotsPerMeterY(int(std::lround(scanDpi / 0.0254)));
            const QByteArray jpeg = platform::encodeJPEG(page, 0.5).value_or(QByteArray());
            const QString path = c->folder.filePath(QStringLiteral("scan-%1.jpg").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            c->jpegPaths.append(path);
            // The PDF page is made from the JPEG bytes, not from the drawn page, so both sides
            // read the same compression losses.
            const std::optional<platform::Image> image = platform::imageFromData(jpeg);
            const auto pdfPage = image ? SmartPDFPage::fromImage(*image) : nullptr;
            // A scan that could not become a page adds empty bytes, which keeps the index; its
            // words then count as unread.
            c->pdfs.append(
                pdfPage ? pdfPage->makeDocument()->dataRepresentation().value_or(QByteArray())
                        : QByteArray());
            c->words.append(words);
        }
        return c;
    }();
    return *data;
}

QList<QStringList> readWords(const std::optional<SmartFoundPage> &page)
{
    QStringList words;
    for (const SmartFoundItem &item :
         page ? page->items.value_or(QList<SmartFoundItem>()) : QList<SmartFoundItem>())
        words += item.text.value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    // Exactly one entry, even when nothing was found, so that appending the result moves the
    // caller on by one page.
    return {words};
}

// Each imported scan as the import's recognition reads it.
QList<QStringList> scansReadOurs()
{
    QList<QStringList> read;
    for (const QByteArray &pdf : scanCorpus().pdfs) {
        const auto document = SmartPDFDocument::fromData(pdf);
        // Stays empty if the PDF does not load, has no page or gives no image; the scan then
        // scores no words.
        std::optional<SmartFoundPage> found;
        if (document && document->pageCount() > 0) {
            SmartPDFPageMeta meta;
            meta.originalPage = document->page(0);
            meta.settle();
            if (const std::optional<platform::Image> image = smartOCRImage(meta)) {
                VqVisionOCR::perform(*image, benchOptions(),
                                     [&](std::optional<SmartFoundPage> page,
                                         std::optional<VqVisionOCRError>) { found = page; });
            }
        }
        read += readWords(found);
    }
    return read;
}

// The command line on the JPEG files, in the language ours reads.
QList<QStringList> scansReadCommandLine()
{
    QList<QStringList> read;
    for (const QString &path : scanCorpus().jpegPaths) {
        QProcess process;
        // Unlike the PNG run, no --dpi is passed here.
        process.start(QStringLiteral("tesseract"),
                      {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                       QStringLiteral("-c"), QStringLiteral("load_system_dawg=0"),
                       QStringLiteral("-c"), QStringLiteral("load_freq_dawg=0")});
        // One failed scan discards the whole result, so the command line scores 0 and main reports
        // the ratio as 0.
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            return {};
        read.append(QString::fromUtf8(process.readAllStandardOutput())
                        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
    }
    return read;
}

} // namespace

// Wall-clock time, because the work happens in worker threads and child processes that the main
// thread's CPU time would not show. Iterations and UseRealTime also add the
// "/iterations:2/real_time" to the name that main's goal refers to.
BENCHMARK(BM_RecognisePagesOurs)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RecognisePagesCommandLine)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    platform::RecognizeTextRequest::prepareProcessEnvironment(); // before any thread starts
    // Must come before QGuiApplication, which chooses its platform when constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    qsizetype known = 0;
    // The first call to corpus(); it needs the application above for its fonts.
    for (const QStringList &words : corpus().words)
        known += words.size();
    std::printf("%d pages of %dx%d pixels, %lld known words\n", pageCount, a4Pixels.width(),
                a4Pixels.height(), qlonglong(known));

    int result = bench::runWithGoals(
        argc, argv,
        {{"ocr-speed", "BM_RecognisePagesOurs/iterations:2/real_time",
          "BM_RecognisePagesCommandLine/iterations:1/real_time", ">=", 1.5, true}});

    constexpr double wordGoal = 0.98;
    const double ours = wordAccuracy(corpus().words, oursRead);
    std::printf("command line word accuracy %.3f\n", wordAccuracy(corpus().words, commandLineRead));
    std::printf("RATIO ocr-words %.3f goal >= %g\n", ours, wordGoal);
    // Only our own share can fail this goal; the command line's is printed for comparison.
    if (ours < wordGoal)
        result = 1;

    const double scansOurs = wordAccuracy(scanCorpus().words, scansReadOurs());
    const double scansCommandLine = wordAccuracy(scanCorpus().words, scansReadCommandLine());
    std::printf("%d invoices scanned at %d dpi into JPEG: word accuracy ours %.3f, command line "
                "%.3f\n",
                scanCount, scanDpi, scansOurs, scansCommandLine);
    // With nothing read by the command line the ratio is set to 0, which avoids dividing by zero
    // and fails the goal.
    const double scanRatio = scansCommandLine > 0 ? scansOurs / scansCommandLine : 0;
    std::printf("RATIO ocr-accuracy-vs-cli %.3f goal >= 1.0\n", scanRatio);
    // Compares the unrounded value, so 0.9996 prints as 1.000 and still fails.
    if (!(scanRatio >= 1.0))
        result = 1;
    return result;
}
