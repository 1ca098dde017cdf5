// The report of 10,000 documents through the table print kit, paginated and saved as PDF,
// against one plain QPainter loop that draws the same rows with the same fonts on QPdfWriter
// (one line per cell, a fixed number of rows a page, no measuring).
#include "Export/qk-print-document-section-default.h"
#include "Export/sf-print-document-view.h"
#include "Export/sf-print-document.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/local-time.h"
#include "support/ratio.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// Times two ways of writing the same table of 10,000 rows to PDF: the print kit, which lays out a
// section and finishes through the event loop, and a bare QPainter loop with fixed cell sizes.
// Both read rows() and columnIds and write into one temporary folder. Before the benchmarks are
// registered, main saves a small report, which also generates the full row list, so neither job
// pays for that.
constexpr int documentCount = 10000;
// These ids serve as keys into the row maps and set the column order of both reports, so each must
// match a key in rows().
const QStringList columnIds {"date", "title", "sender", "category", "netNorm", "taxNorm", "amount"};

QFont baseFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    return font;
}

// Rows as the report makes them of documents: short texts and amounts as text.
const QList<QVariantMap> &rows()
{
    static const QList<QVariantMap> made = [] {
        QList<QVariantMap> list;
        for (int i = 0; i < documentCount; ++i) {
            list.append({{"type", "row"},
                         {"date", QStringLiteral("%1/%2/24").arg(i % 12 + 1).arg(i % 28 + 1)},
                         {"title", QStringLiteral("Invoice %1 for office supplies").arg(i)},
                         {"sender", QStringLiteral("Supplier %1 Ltd.").arg(i % 97)},
                         {"category", QStringLiteral("Office")},
                         {"netNorm", QStringLiteral("%1.00").arg(100 + i % 900)},
                         {"taxNorm", QStringLiteral("%1.00").arg(19 + i % 171)},
                         {"amount", QStringLiteral("%1.00").arg(119 + i % 1071)}});
        }
        return list;
    }();
    return made;
}

QString out(const char *name)
{
    // One folder for the whole run, so each iteration writes to the same file name again; it is
    // removed at exit.
    static QTemporaryDir folder;
    return folder.filePath(QString::fromLatin1(name));
}

// Saves the report of the first `count` rows; false when it did not finish.
bool saveReport(qsizetype count)
{
    {
        auto section = std::make_shared<QKPrintDocumentSectionDefault>();
        section->baseFont = baseFont();
        section->titleString = QStringLiteral("Report");
        QVariantMap header {{"type", "header"}};
        QList<SFPrintColumn> columns;
        for (const QString &id : columnIds) {
            // The header row maps each id to itself, so the ids double as column titles.
            header.insert(id, id);
            // The three amount columns, netNorm, taxNorm and amount, get 70; the other four get 0.
            SFPrintColumn column = SFPrintColumn::columnWithIdentifier(
                id, id.endsWith("Norm") || id == "amount" ? 70 : 0);
            column.font = baseFont();
            columns.append(column);
        }
        section->headers = header;
        section->setColumnMargins(SFPrintMargins::margins(5));
        section->setColumns(columns);
        // A count beyond the list is cut to its length by mid().
        section->values = rows().mid(0, count);
        section->pageMargins = SFPrintMargins::marginsWithTop(20, 20, 40, 40);
        section->pageSize = QSizeF(595, 842);
        auto document = std::make_shared<SFPrintDocument>();
        document->font = baseFont();
        document->setSections({section});
        document->writeToURL(QUrl::fromLocalFile(out("ours.pdf")));
        // The document is held by this scope, so it must not be left before the work ends. Both
        // conditions have to hold: the document reports completion and has no operations left. The
        // wait gives up after five minutes.
        return vqWaitWithEventLoop(
            [&] { return document->completed() && document->operationCount() == 0; },
            std::chrono::minutes(5));
    }
}

void BM_ReportPDFOurs(benchmark::State &state)
{
    for (auto _ : state) {
        if (!saveReport(documentCount)) {
            state.SkipWithError("the report did not finish");
            break;
        }
    }
}

void BM_ReportPDFReference(benchmark::State &state)
{
    for (auto _ : state) {
        QPdfWriter writer(out("reference.pdf"));
        // At 72 dots per inch one painter unit is one point, so the 595 by 842 figures below fit
        // the A4 page and match the page size given to the print kit.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setFont(baseFont());
        const double rowHeight = 20;
        // (842 - 60) / 20 = 39.1, cut to 39 rows a page; the last one starts at 20 + 38 * 20 = 780
        // and ends at 800. 10,000 rows therefore take 257 pages.
        const int perPage = int((842 - 60) / rowHeight);
        const double width = (595 - 60) / double(columnIds.size());
        int onPage = 0;
        for (const QVariantMap &row : rows()) {
            // Checked before drawing, so a new page begins only when another row needs it and no
            // blank page trails the report.
            if (onPage == perPage) {
                writer.newPage();
                onPage = 0;
            }
            const double y = 20 + onPage * rowHeight;
            for (qsizetype c = 0; c < columnIds.size(); ++c)
                painter.drawText(QRectF(40 + c * width, y, width, rowHeight), Qt::TextWordWrap,
                                 row.value(columnIds.at(c)).toString());
            ++onPage;
        }
        // Ending the painter completes the PDF inside the timed iteration, as saveReport() does by
        // waiting for its document.
        painter.end();
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform::pinLocalTimeZoneFile(); // as the program's start does
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The fonts and the PDF writer warmed up once, for both jobs.
    saveReport(300);
    // The minimum time becomes part of the registered name, as "/min_time:2.000"; changing it here
    // means changing both names in the goal below.
    const auto twoSeconds
        = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->MinTime(2); };
    bench::registerInTurns({{"BM_ReportPDFOurs", BM_ReportPDFOurs, twoSeconds},
                            {"BM_ReportPDFReference", BM_ReportPDFReference, twoSeconds}});
    return bench::runWithGoals(argc, argv,
                               {{"report-pdf", "BM_ReportPDFOurs/min_time:2.000",
                                 "BM_ReportPDFReference/min_time:2.000", "<=", 3}});
}
