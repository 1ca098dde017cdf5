// Twenty scanned A4 pages (300 dpi images of invoice-like text pages) compressed with the
// "medium" preset through the page rebuild, against Ghostscript's pdfwrite with the /ebook
// settings on the same file. Goals: the output no larger than Ghostscript's, and the time.
// Born-digital documents of several pages that share fonts and pictures (the multi-page PDFs of
// ../shared/data beside the repository when it is there, and one made here with an embedded
// font and a shared picture) compressed the same way must not grow: their size against a plain
// save of the same documents.
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page-rebuild.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Both page loops in corpus() run to this count, so our compression and Ghostscript's get the same
// input whatever it is.
constexpr int pageCount = 20;
// Used for rendering the page and for the resolution stamped into the image; the two have to
// agree. At 300 dpi the 595 x 842 points of A4 are about 2479 x 3508 pixels.
constexpr int scanDpi = 300;
const QRectF a4(0, 0, 595, 842);

// An invoice-like page: a letterhead, an address, a table of positions with rules, totals and
// a footer, in Helvetica.
class InvoicePage : public platform::PDFPage
{
public:
    // The seed decides everything in which one page differs from another: the invoice number, the
    // date, the house number and the table.
    explicit InvoicePage(unsigned seed) : PDFPage(platform::PDFPageContent::blank(a4)), m_seed(seed)
    { }

    // Coordinates count upwards from the bottom left corner: the letterhead sits at 790 of 842 and
    // the footer at 80. The display box has no influence on what is drawn.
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
        // Seeded anew in each call, so a page drawn twice comes out the same. The draws are taken
        // in sequence: one more draw above the table changes every row below it.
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
        // The remainder keeps the day between 1 and 28, written with two digits: seed 0 gives
        // 01.03.2024, seed 19 gives 20.03.2024.
        text(QStringLiteral("Datum: %1.03.2024").arg(m_seed % 28 + 1, 2, 10, QChar(u'0')), 400, 620,
             11);
        // The height of the heading row. The loop lowers it by 22 before drawing, so the rows run
        // from 548 down to 570 - 18 * 22 = 174, which leaves room for the totals and the footer.
        double y = 570;
        context.fillRect(QRectF(50, y + 16, 495, 1), Qt::black);
        text(QStringLiteral("Pos.   Bezeichnung"), 50, y, 10);
        text(QStringLiteral("Menge      Preis       Summe"), 360, y, 10);
        for (int line = 0; line < 18; ++line) {
            y -= 22;
            const int count = int(random() % 9) + 1;
            // Prices are whole cents from 99 to 20098 and are divided only for display: 3 pieces
            // at 1250 cents show as 12.50 and 37.50.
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
            // Half a point is about two pixels at 300 dpi, so the rule survives the scan as a thin
            // grey line.
            context.fillRect(QRectF(50, y - 4, 495, 0.5), QColor(120, 120, 120));
        }
        // Here y still holds the height of the last row, 174, which puts this line at 134.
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
    // RGB888 has three bytes to the pixel and no alpha, which is what the byte arithmetic below
    // counts on.
    QImage bitmap = bitmapImage(page, scanDpi).bitmap.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar *line = bitmap.scanLine(y);
        // Runs over the bytes of the pixels and stops before the padding Qt may add to a row.
        // Every third byte is blue and gets 3 less: white 255 becomes 248, 248, 245 and black 0
        // becomes 9, 9, 6. The largest result is below 256, so the cast cannot wrap.
        for (int x = 0; x < bitmap.width() * 3; ++x)
            line[x] = uchar(line[x] * 0.94 + 6 + (x % 3 == 2 ? 0 : 3)); // white a warm 246
    }
    // Qt keeps the resolution in dots per metre: 300 / 0.0254 = 11811.02, rounded to 11811.
    const int dotsPerMeter = int(std::lround(scanDpi / 0.0254));
    bitmap.setDotsPerMeterX(dotsPerMeter);
    bitmap.setDotsPerMeterY(dotsPerMeter);
    return bitmap;
}

// The scanned input in both forms the compressors need: in memory for ours, as a file for
// Ghostscript. The two paths lie inside the temporary folder and are valid as long as it exists.
struct Corpus
{
    QTemporaryDir folder;
    QString input;
    // Where Ghostscript writes; each run replaces the result of the one before.
    QString output;
    QByteArray bytes;
};

// Built in the first call and shared by all later ones. main() makes that call before the
// benchmarks start, otherwise the rendering of the pages would count towards the first timed run.
const Corpus &corpus()
{
    static const Corpus *const data = [] {
        auto *c = new Corpus;
        platform::PDFDocument text;
        for (int i = 0; i < pageCount; ++i)
            text.insertPage(std::make_shared<InvoicePage>(unsigned(i)), i);
        // The invoices are saved and opened again first, so the scans are rendered from pages read
        // out of a PDF, not from the InvoicePage objects.
        const auto textPages = SmartPDFDocument::fromData(text.dataRepresentation().value());
        platform::PDFDocument scans;
        for (int i = 0; i < pageCount; ++i)
            scans.insertPage(SmartPDFPage::fromImage(scanned(*textPages->page(i))), i);
        c->bytes = scans.dataRepresentation().value_or(QByteArray());
        c->input = c->folder.filePath(QStringLiteral("scans.pdf"));
        c->output = c->folder.filePath(QStringLiteral("ghostscript.pdf"));
        QFile file(c->input);
        // A short write counts as a failure too. It is reported without stopping, since our own
        // compression works from the bytes in memory.
        if (!file.open(QIODevice::WriteOnly) || file.write(c->bytes) != c->bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(c->input));
        return c;
    }();
    return *data;
}

// The document compressed with the preset as the application compresses it: every page rebuilt
// from its record, or the plain save when that is no larger.
QByteArray rebuilt(const QByteArray &pdf, const SmartPDFSqueezeMode::Ptr &preset)
{
    // Opening the document is part of the work measured, as Ghostscript also has to read its
    // input. An empty array is the sign of failure, which main() turns into a missing ratio for
    // the scans.
    const auto document = SmartPDFDocument::fromData(pdf);
    if (!document)
        return {};
    return smartSqueezedPDFData(*document, preset).value_or(QByteArray());
}

// Our compression of the corpus: every page rebuilt from its record with the preset.
QByteArray squeezeOurs()
{
    return rebuilt(corpus().bytes, SmartPDFSqueezeMode::preset(QStringLiteral("medium")));
}

// Runs Ghostscript as a child process and reads back what it wrote; nullopt when it does not
// finish, reports an error or leaves no readable file.
std::optional<QByteArray> squeezeGhostscript()
{
    const Corpus &data = corpus();
    QProcess process;
    // The arguments go as a list without a shell, so paths need no quoting. Without -dNOPAUSE and
    // -dBATCH the program would wait for input after pages and at the end, and the call below
    // would run into its time limit.
    process.start(QStringLiteral("/usr/bin/gs"),
                  {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
                   QStringLiteral("-dPDFSETTINGS=/ebook"),
                   QStringLiteral("-sOutputFile=") + data.output, data.input});
    // Ten minutes at most. waitForFinished() is also false when the program could not be started.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return std::nullopt;
    QFile file(data.output);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A born-digital document: four invoice pages in an embedded TrueType font (DejaVu Sans when
// it is installed, else Helvetica) with a shared picture of fine detail as a letterhead.
QByteArray madeTextDocument()
{
    // An empty array when the font is not installed, which selects the Helvetica branch below.
    QFile fontFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QByteArray font = fontFile.open(QIODevice::ReadOnly) ? fontFile.readAll() : QByteArray();
    // The fixed seed serves the picture and then the prices, so the document is the same in every
    // run with the same font file.
    std::mt19937 random(11);
    // Random grey values barely compress, so the picture weighs close to its 240 * 80 = 19200
    // bytes. Stored once per page instead of once, it would add some 57 kB and show clearly in the
    // size.
    QByteArray picture(240 * 80, '\0');
    for (char &byte : picture)
        byte = char(random() % 256);
    // qCompress() puts four bytes of length before the zlib data; a PDF reader would stumble over
    // them.
    const QByteArray compressedPicture = qCompress(picture).mid(4); // zlib data for /FlateDecode

    // Object n stands at index n - 1, and the references in the text rely on it: 1 catalog, 2 page
    // tree, 3 font, 4 descriptor, 5 font file, 6 picture, then a page and its content in turn from
    // 7.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>" << QByteArray(); // the tree, filled below
    // The two null objects hold the places of the descriptor and the font file, so that the
    // picture stays number 6.
    if (font.isEmpty()) {
        objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                << "null"
                << "null";
    } else {
        objects << "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
                   "/LastChar 126 /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>"
                << "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 "
                   "-463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 "
                   "/StemV 80 /FontFile2 5 0 R >>"
                << "<< /Length " + QByteArray::number(font.size()) + " >>\nstream\n" + font
                + "\nendstream";
    }
    objects << "<< /Type /XObject /Subtype /Image /Width 240 /Height 80 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /FlateDecode /Length "
            + QByteArray::number(compressedPicture.size()) + " >>\nstream\n" + compressedPicture
            + "\nendstream";
    QByteArray kids;
    for (int page = 0; page < 4; ++page) {
        // An image fills the unit square, so the matrix makes it 180 x 60 points at (50, 760). TL
        // sets the line spacing that the ' operator uses below.
        QByteArray content = "q 180 0 0 60 50 760 cm /Logo Do Q\nBT /F1 10 Tf 50 700 Td 14 TL\n";
        // The ' operator moves down one line before it shows the text: the first stands at 700 -
        // 14 = 686, the fortieth at 140. The numbers run on across pages, so the third page begins
        // with 81.
        for (int line = 0; line < 40; ++line)
            content += "(Position " + QByteArray::number(page * 40 + line + 1)
                + "  Office supplies, delivered  " + QByteArray::number(int(random() % 9000) + 100)
                + ",00 EUR) '\n";
        content += "ET";
        const QByteArray stream = qCompress(content).mid(4);
        // Taken before the page is appended: six objects make the first page number 7 and its
        // content 8, the last pair is 13 and 14.
        const int number = int(objects.size()) + 1;
        kids += QByteArray::number(number) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font "
                   "<< /F1 3 0 R >> /XObject << /Logo 6 0 R >> >> /Contents "
                + QByteArray::number(number + 1) + " 0 R >>"
                << "<< /Length " + QByteArray::number(stream.size())
                + " /Filter /FlateDecode >>\nstream\n" + stream + "\nendstream";
    }
    // The page tree could not be written earlier, as the numbers of its pages are known only after
    // the loop.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 4 >>";
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the position of the object's first byte, so it is noted
        // before anything is appended.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // Entry 0 is the head of the free list and counts too: 14 objects make a table of 15. Each
    // entry has to be exactly 20 bytes long, hence the ten padded digits and the blank before the
    // line end.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// The shared data folder beside the repository, found upwards from the program.
QString sharedDataFolder()
{
    // Each step looks beside the current folder and then climbs: from /a/repo/build it tries
    // /a/repo/shared/data, then /a/shared/data. It gives up after six folders or at the root and
    // returns an empty string.
    QDir folder(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 6; ++up) {
        const QString candidate = folder.absoluteFilePath(QStringLiteral("../shared/data"));
        if (QDir(candidate).exists())
            return candidate;
        if (!folder.cdUp())
            break;
    }
    return {};
}

// The born-digital documents of several pages.
const QList<QByteArray> &textCorpus()
{
    // Read once and kept in memory. The generated document comes first, so the list has an entry
    // even without the shared folder.
    static const QList<QByteArray> documents = [] {
        QList<QByteArray> found {madeTextDocument()};
        const QString shared = sharedDataFolder();
        if (shared.isEmpty())
            return found;
        QDirIterator files(shared, {QStringLiteral("*.pdf")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const auto document = SmartPDFDocument::fromData(bytes);
            // Files that do not open as a document or have a single page are left out; pages can
            // share fonts and pictures only where there are several.
            if (document && document->pageCount() > 1)
                found.append(bytes);
        }
        return found;
    }();
    return documents;
}

// The text corpus compressed with "medium" against a plain save, in bytes.
std::pair<qint64, qint64> squeezeTextSizes()
{
    // The sums weigh large documents more, and one may grow if others make up for it: 100 to 110
    // and 1000 to 900 bytes give 1010 / 1100 = 0.918.
    qint64 medium = 0, plain = 0;
    for (const QByteArray &pdf : textCorpus()) {
        const qint64 squeezed
            = rebuilt(pdf, SmartPDFSqueezeMode::preset(QStringLiteral("medium"))).size();
        // Measured against a fresh save by the same library, not the size of the file, so that
        // differences between PDF writers do not count.
        const auto document = SmartPDFDocument::fromData(pdf);
        const qint64 saved
            = document ? document->dataRepresentation().value_or(QByteArray()).size() : 0;
        std::printf("  text document of %lld bytes: plain save %lld, medium %lld\n",
                    qlonglong(pdf.size()), qlonglong(saved), qlonglong(squeezed));
        medium += squeezed;
        plain += saved;
    }
    return {medium, plain};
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
        // After SkipWithError() the loop has to be left by hand.
        if (!out) {
            state.SkipWithError("gs failed");
            break;
        }
        size = out->size();
    }
    state.counters["bytes"] = double(size);
}

} // namespace

// The iteration count and the real-time suffix become part of the benchmark's name, which the goal
// in main() spells out: change both together. Real time is needed because Ghostscript's work is
// done in another process, whose processor time is not counted here.
BENCHMARK(BM_SqueezeOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SqueezeGhostscript)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    // Has to exist before sharedDataFolder() asks for the program's folder.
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
    // 0 stands for a ratio that could not be formed because one side failed. Otherwise 900,000
    // bytes against 1,200,000 give 0.75.
    const double sizeRatio = reference && !reference->isEmpty() && !ours.isEmpty()
        ? double(ours.size()) / double(reference->size())
        : 0;
    // The test against 0 makes a missing result fail; it would otherwise pass as very small.
    const bool sizeMet = sizeRatio > 0 && sizeRatio <= 1.0;
    if (sizeRatio > 0)
        std::printf("RATIO squeeze-size %.3f goal <= 1\n", sizeRatio);
    else
        std::printf("RATIO squeeze-size missing goal <= 1\n");

    std::printf("%lld born-digital documents of several pages\n", qlonglong(textCorpus().size()));
    const auto [medium, plain] = squeezeTextSizes();
    const double textRatio = plain > 0 ? double(medium) / double(plain) : 0;
    const bool textMet = textRatio > 0 && textRatio <= 1.0;
    std::printf("RATIO squeeze-text %.3f goal <= 1.0\n", textRatio);
    // The exit code is 0 only when the timing, the size of the scans and the size of the text
    // documents all meet their goals.
    return timed == 0 && sizeMet && textMet ? 0 : 1;
}
