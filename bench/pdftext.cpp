// Positioned text of 1,000 pages, word by word as the feature recognition takes it, against
// poppler's `pdftotext -bbox` reading the same file.
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {

// Builds one PDF of generated text pages, kept both as bytes and as a file, and times two readers
// of it. One benchmark parses the bytes and counts the words extracted page by page; the other
// starts a pdftotext process on the file and waits for it to end. Both take their input from
// corpus(), which main calls before the run, so making the PDF is not part of either time. The
// benchmark names handed over at the end must match the registrations, suffixes included.
constexpr int pageCount = 1000;
constexpr int linesPerPage = 40;

// An invoice-like page: lines of words in Helvetica, written as page content.
class TextPage : public platform::PDFPage
{
public:
    explicit TextPage(unsigned seed)
        : PDFPage(platform::PDFPageContent::blank(QRectF(0, 0, 595, 842))), m_seed(seed)
    { }

    // The generator is local and restarts from the page's seed, so drawing a page again gives the
    // same text.
    void draw(platform::PDFDisplayBox, platform::PDFGraphicsContext &context) override
    {
        static const char *const words[] = {"Rechnung",
                                            "Nr.",
                                            "2024-0815",
                                            "Datum:",
                                            "01.03.2024",
                                            "Betrag",
                                            "1.234,56",
                                            "EUR",
                                            "MwSt.",
                                            "19%",
                                            "Summe",
                                            "netto",
                                            "Bürobedarf",
                                            "Müller",
                                            "GmbH",
                                            "IBAN",
                                            "DE89370400440532013000",
                                            "Zahlbar",
                                            "bis",
                                            "Kunde"};
        std::mt19937 random(m_seed);
        const auto font = *platform::PDFFont::named(QStringLiteral("Helvetica"), 10);
        for (int line = 0; line < linesPerPage; ++line) {
            QString text;
            // The bound is drawn anew before each word, so a line has 4 to 11 words, and these
            // draws share one sequence with the word choice below. Moving the draw out of the
            // condition would change the text of the pages.
            for (int word = 0; word < 4 + int(random() % 8); ++word) {
                if (word)
                    text.append(u' ');
                text.append(QString::fromUtf8(words[random() % 20]));
            }
            context.drawText(text, QRectF(50, 800 - line * 19, font.width(text), font.lineHeight()),
                             font, Qt::black);
        }
    }

private:
    unsigned m_seed;
};

struct Corpus
{
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
};

const Corpus &corpus()
{
    static const Corpus *const data = [] {
        auto *c = new Corpus;
        platform::PDFDocument document;
        for (int i = 0; i < pageCount; ++i)
            document.insertPage(std::make_shared<TextPage>(unsigned(i)), i);
        // A failed serialization leaves empty bytes, which shows as 0 bytes in the line main
        // prints.
        c->bytes = document.dataRepresentation().value_or(QByteArray());
        c->path = c->folder.filePath(QStringLiteral("pages.pdf"));
        // The file closes when the lambda returns, which flushes buffered data before pdftotext
        // can open the path.
        QFile file(c->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c->bytes) != c->bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(c->path));
        return c;
    }();
    return *data;
}

void BM_PositionedWordsOurs(benchmark::State &state)
{
    const Corpus &data = corpus();
    qsizetype words = 0;
    for (auto _ : state) {
        // Parsing belongs to the timed work, since pdftotext also has to open the file each time.
        const auto document = SmartPDFDocument::fromData(data.bytes);
        // Reset per iteration, so the counter reports the words of one pass, not a running sum.
        words = 0;
        for (const auto &page : document->pages())
            words += extractFoundWords(*page).items->size();
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = double(words);
}

void BM_PositionedWordsPdftotext(benchmark::State &state)
{
    const Corpus &data = corpus();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-bbox"), data.path, QStringLiteral("/dev/null")});
        // A program that cannot be started also ends up here, because the wait then returns false.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError("pdftotext failed");
            break;
        }
    }
}

} // namespace

// Wall time is needed for a fair comparison: pdftotext works in a child process, whose CPU time
// this thread's clock does not count.
BENCHMARK(BM_PositionedWordsOurs)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_PositionedWordsPdftotext)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::printf("%d pages, %lld bytes of PDF\n", pageCount, qlonglong(corpus().bytes.size()));
    return bench::runWithGoals(argc, argv,
                               {{"pdftext", "BM_PositionedWordsOurs/min_time:2.000/real_time",
                                 "BM_PositionedWordsPdftotext/min_time:2.000/real_time", "<=", 1}});
}
