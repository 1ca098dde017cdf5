// Twenty scanned A4 pages (300 dpi images of invoice-like text pages) compressed with the
// "medium" preset through the page rebuild, against Ghostscript's pdfwrite with the /ebook
// settings on the same file. Goals: the output no larger than Ghostscript's, and the time.
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int pageCount = 20;
constexpr int scanDpi = 300;
const QRectF a4(0, 0, 595, 842);

// An invoice-like page: a letterhead, an address, a table of positions with rules, totals and
// a footer, in Helvetica.
class InvoicePage : public platform::PDFPage
{
public:
    explicit InvoicePage(unsigned seed) : PDFPage(platform::PDFPageContent::blank(a4)), m_seed(seed)
    { }

    void draw(platform::PDFDisplayBox, platform::PDFGraphicsContext &context) override
    {
        static const char *const items[] = {"Druckerpapier A4, 500 Blatt",
                                            "Toner schwarz",
                                            "Ordner breit, blau",
                                            "Briefumschläge C5",
                                            "Kugelschreiber, 10 Stück",
                                            "Haftnotizen gelb",
                                            "Versandkosten",
                                            "Schreibtischlampe LED"};
        std::mt19937 random(m_seed);
        const auto text = [&](const QString &line, double x, double y, double size) {
            const auto font = *platform::PDFFont::named(QStringLiteral("Helvetica"), size);
            context.drawText(line, QRectF(x, y, font.width(line), font.lineHeight()), font,
                             Qt::black);
        };
        text(QStringLiteral("Müller Bürobedarf GmbH"), 50, 790, 20);
        text(QStringLiteral("Hauptstraße 12 · 10115 Berlin · USt-IdNr. DE123456789"), 50, 766, 9);
        text(QStringLiteral("Erika Mustermann"), 50, 700, 11);
        text(QStringLiteral("Beispielweg %1").arg(random() % 90 + 1), 50, 686, 11);
        text(QStringLiteral("80331 München"), 50, 672, 11);
        text(QStringLiteral("Rechnung Nr. 2024-%1").arg(1000 + m_seed), 50, 620, 16);
        text(QStringLiteral("Datum: %1.03.2024").arg(m_seed % 28 + 1, 2, 10, QChar(u'0')), 400, 620,
             11);
        double y = 570;
        context.fillRect(QRectF(50, y + 16, 495, 1), Qt::black);
        text(QStringLiteral("Pos.   Bezeichnung"), 50, y, 10);
        text(QStringLiteral("Menge      Preis       Summe"), 360, y, 10);
        for (int line = 0; line < 18; ++line) {
            y -= 22;
            const int count = int(random() % 9) + 1;
            const int cents = int(random() % 20000) + 99;
            text(QStringLiteral("%1     %2")
                     .arg(line + 1)
                     .arg(QString::fromUtf8(items[random() % 8])),
                 50, y, 10);
            text(QStringLiteral("%1        %2 €      %3 €")
                     .arg(count)
                     .arg(cents / 100.0, 0, 'f', 2)
                     .arg(count * cents / 100.0, 0, 'f', 2),
                 360, y, 10);
            context.fillRect(QRectF(50, y - 4, 495, 0.5), QColor(120, 120, 120));
        }
        text(QStringLiteral("Summe netto, MwSt. 19 %, Gesamtbetrag siehe oben"), 300, y - 40, 11);
        text(QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug. IBAN DE89 3704 0044 "
                            "0532 0130 00"),
             50, 80, 9);
    }

private:
    unsigned m_seed;
};

// A page as a scanner gives it: the page at 300 dpi on slightly grey paper, the ink not
// quite black.
QImage scanned(const platform::PDFPage &page)
{
    QImage bitmap = bitmapImage(page, scanDpi).bitmap.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar *line = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width() * 3; ++x)
            line[x] = uchar(line[x] * 0.94 + 6 + (x % 3 == 2 ? 0 : 3)); // white a warm 246
    }
    const int dotsPerMeter = int(std::lround(scanDpi / 0.0254));
    bitmap.setDotsPerMeterX(dotsPerMeter);
    bitmap.setDotsPerMeterY(dotsPerMeter);
    return bitmap;
}

struct Corpus
{
    QTemporaryDir folder;
    QString input;
    QString output;
    QByteArray bytes;
};

const Corpus &corpus()
{
    static const Corpus *const data = [] {
        auto *c = new Corpus;
        platform::PDFDocument text;
        for (int i = 0; i < pageCount; ++i)
            text.insertPage(std::make_shared<InvoicePage>(unsigned(i)), i);
        const auto textPages = SmartPDFDocument::fromData(text.dataRepresentation().value());
        platform::PDFDocument scans;
        for (int i = 0; i < pageCount; ++i)
            scans.insertPage(SmartPDFPage::fromImage(scanned(*textPages->page(i))), i);
        c->bytes = scans.dataRepresentation().value_or(QByteArray());
        c->input = c->folder.filePath(QStringLiteral("scans.pdf"));
        c->output = c->folder.filePath(QStringLiteral("ghostscript.pdf"));
        QFile file(c->input);
        if (!file.open(QIODevice::WriteOnly) || file.write(c->bytes) != c->bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(c->input));
        return c;
    }();
    return *data;
}

// Our compression of the corpus: every page rebuilt from its record with the preset.
QByteArray squeezeOurs()
{
    const auto document = SmartPDFDocument::fromData(corpus().bytes);
    const auto preset = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    platform::PDFDocument result;
    for (int i = 0; i < document->pageCount(); ++i) {
        SmartPDFPageMeta meta;
        meta.originalPage = document->page(i);
        meta.settle();
        meta.squeeze = preset;
        result.insertPage(smartPDFPage(meta), i);
    }
    return result.dataRepresentation().value_or(QByteArray());
}

std::optional<QByteArray> squeezeGhostscript()
{
    const Corpus &data = corpus();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gs"),
                  {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
                   QStringLiteral("-dPDFSETTINGS=/ebook"),
                   QStringLiteral("-sOutputFile=") + data.output, data.input});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return std::nullopt;
    QFile file(data.output);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void BM_SqueezeOurs(benchmark::State &state)
{
    qsizetype size = 0;
    for (auto _ : state) {
        size = squeezeOurs().size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}

void BM_SqueezeGhostscript(benchmark::State &state)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const auto out = squeezeGhostscript();
        if (!out) {
            state.SkipWithError("gs failed");
            break;
        }
        size = out->size();
    }
    state.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK(BM_SqueezeOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SqueezeGhostscript)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::printf("%d scanned pages at %d dpi, %lld bytes of PDF\n", pageCount, scanDpi,
                qlonglong(corpus().bytes.size()));
    // Sizes do not change between runs: measured once, beside the timed runs.
    const QByteArray ours = squeezeOurs();
    const std::optional<QByteArray> reference = squeezeGhostscript();
    const auto shown = SmartPDFDocument::fromData(ours);
    if (shown && shown->pageCount() > 0) {
        const QRectF box = shown->page(0)->bounds(platform::PDFDisplayBox::mediaBox);
        std::printf("ours: %lld bytes, first page %g x %g points; ghostscript: %lld bytes\n",
                    qlonglong(ours.size()), box.width(), box.height(),
                    qlonglong(reference ? reference->size() : 0));
    }
    const int timed
        = bench::runWithGoals(argc, argv,
                              {{"squeeze-time", "BM_SqueezeOurs/iterations:2/real_time",
                                "BM_SqueezeGhostscript/iterations:2/real_time", "<=", 1}});
    const double sizeRatio = reference && !reference->isEmpty() && !ours.isEmpty()
        ? double(ours.size()) / double(reference->size())
        : 0;
    const bool sizeMet = sizeRatio > 0 && sizeRatio <= 1.0;
    if (sizeRatio > 0)
        std::printf("RATIO squeeze-size %.3f goal <= 1\n", sizeRatio);
    else
        std::printf("RATIO squeeze-size missing goal <= 1\n");
    return timed == 0 && sizeMet ? 0 : 1;
}
