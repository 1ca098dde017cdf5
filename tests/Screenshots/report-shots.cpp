// The report sheet with its preview, and the first page of a saved landscape report as the
// PDF file shows it.
#include "Database/Schema/document-schema.h"
#include "Export/Views/qk-report-controller.h"
#include "Export/column-config.h"
#include "Export/columns-config-view-model.h"
#include "Export/qk-print-document-section-default.h"
#include "Export/qk-report-section.h"
#include "Export/sf-print-document-section.h"
#include "Export/sf-print-document.h"
#include "Export/sf-print-paper.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/PDF/pdf-document.h"
#include "screenshot-registry.h"
#include "support/library-database.h"

#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>

namespace {

const QStringList titles {"Office chairs",     "Train to Hamburg", "Printer paper",
                          "Web hosting",       "Team lunch",       "Accounting software",
                          "Consulting, March", "Phone bill",       "Monitor arm",
                          "Conference ticket"};

// Both report shots share these records: they are inserted at the first call, and later calls copy
// only the pointers. The database is declared first because filling the list needs it, and so it
// is also destroyed after the list.
std::vector<std::shared_ptr<DocumentSchema>> shotDocuments()
{
    static dbtest::LibraryDatabase database;
    static const auto documents = [] {
        std::vector<std::shared_ptr<DocumentSchema>> made;
        for (int i = 0; i < 36; ++i) {
            // The values follow from i, so every run gives the same report. For i = 13 the title
            // is the fourth one and the date 14 February 2024; days stop at 27, so they exist in
            // every month. Every fifth record is a credit.
            auto record = std::dynamic_pointer_cast<DocumentSchema>(database.insert(
                QStringLiteral("DocumentSchema"), QStringLiteral("doc-%1").arg(i),
                {{"title", titles.at(i % titles.size())},
                 {"credit", i % 5 == 0},
                 {"date", QDateTime(QDate(2024, 1 + i % 12, 1 + i % 27), QTime(12, 0), Qt::UTC)}}));
            record->setValue(u"currencyCode", record->defaultCurrencyCode());
            // Net amounts run from 40 to 539. For i = 1 the net is 77, the gross 9163 / 100 =
            // 91.63 and the tax 1463 / 100 = 14.63, so net and tax add up exactly to the gross.
            const int net = 40 + (i * 37) % 500;
            record->setValue(
                u"gross",
                QVariant::fromValue(platform::Decimal(net * 119) / platform::Decimal(100)));
            record->setTaxForRate(platform::Decimal(net * 19) / platform::Decimal(100), 19);
            record->vqTaxUpdateSum();
            made.push_back(record);
        }
        return made;
    }();
    return documents;
}

QList<ColumnConfig> shotColumns()
{
    QList<ColumnConfig> columns = defaultColumns(QStringLiteral("EUR"), {platform::Decimal(19)});
    for (ColumnConfig &column : columns) {
        static const QStringList shown {"date", "title", "netNorm", "taxNorm", "amount"};
        // Columns are hidden, not removed, so the list keeps its default order and length.
        column.hidden = !shown.contains(column.id);
    }
    return columns;
}

// Both shots use the same options except for the orientation: the sheet passes false, the saved
// page true.
ReportOptions shotOptions(bool landscape)
{
    ReportOptions options;
    options.titleString = QStringLiteral("Expenses 2024");
    options.showSum = true;
    options.showSign = true;
    options.showLandscape = landscape;
    return options;
}

std::unique_ptr<QWidget> reportSheet()
{
    auto *controller = new QKReportController({});
    controller->buildWindow(nullptr, shotDocuments());
    auto window = std::unique_ptr<QWidget>(controller->window());
    // The window now owns the controller that built it, so deleting the window at the end of a
    // shot deletes both.
    controller->setParent(window.get());
    controller->columns()->setColumns(shotColumns());
    const ReportOptions options = shotOptions(false);
    controller->setTitleString(options.titleString);
    controller->setShowSum(true);
    controller->setShowSign(true);
    controller->buildReport();
    // Runs the event loop until the preview is complete. The result is not looked at, so after 20
    // seconds the sheet is shown as far as it got.
    vqWaitWithEventLoop([&] { return controller->printDocument()->completed(); },
                        std::chrono::seconds(20));
    return window;
}

// Page 1 of the saved PDF, drawn by the PDF layer at twice its size.
std::unique_ptr<QWidget> savedPage()
{
    SFPrintPaper paper;
    // A4 upright, in points; landscape is asked for through the options instead.
    paper.setSize(QSizeF(595, 842));
    const auto section = buildReportSection(shotDocuments(), columnDictionaries(shotColumns()),
                                            shotOptions(true), reportBaseFont(), paper);
    auto document = std::make_shared<SFPrintDocument>();
    document->setSections(QList<std::shared_ptr<SFPrintDocumentSection>> {section});
    // Deleted with its contents on return, so the page has to be drawn into the image before that.
    QTemporaryDir folder;
    const QString path = folder.filePath("report.pdf");
    document->writeToURL(QUrl::fromLocalFile(path));
    // Completion alone is not enough here: the file is opened only once no operation is left
    // either.
    vqWaitWithEventLoop([&] { return document->completed() && document->operationCount() == 0; },
                        std::chrono::seconds(20));
    auto label = std::make_unique<QLabel>();
    const auto pdf = platform::PDFDocument::fromURL(QUrl::fromLocalFile(path));
    // A label with this text still counts as a window, so the failure shows up in the picture.
    if (!pdf || pdf->pageCount() == 0) {
        label->setText(QStringLiteral("The report was not saved."));
        return label;
    }
    const auto page = pdf->page(0);
    const QRectF box = page->bounds(platform::PDFDisplayBox::mediaBox);
    const double scale = 2;
    // A box of 842 by 595 points gives an image of 1684 by 1190 pixels.
    QImage image(int(box.width() * scale), int(box.height() * scale),
                 QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined contents, and a PDF page need not paint its own background.
    image.fill(Qt::white);
    QTransform toImage;
    toImage.scale(scale, scale);
    page->drawContent(image, toImage);
    label->setPixmap(QPixmap::fromImage(image));
    // Equal minimum and maximum sizes make sizesFor() return this one size, as the shot lists none
    // itself.
    label->setFixedSize(image.size());
    return label;
}

const screenshots::Registration sheet {{
    QStringLiteral("report-sheet"),
    [] { return reportSheet(); },
    {QSize(1440, 900)},
}};

const screenshots::Registration pageShot {{
    QStringLiteral("report-page"),
    [] { return savedPage(); },
}};

} // namespace
