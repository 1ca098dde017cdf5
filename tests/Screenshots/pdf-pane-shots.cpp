// The PDF detail pane: an invoice with its found values in single-page mode, the same while
// its file still comes from the cloud drive, and a two-page invoice two up.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Javascript/text-pdf-writer.h"
#include "Library/library-test-support.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-dates.h"
#include "screenshot-registry.h"

#include <QCoreApplication>
#include <QFuture>
#include <QTest>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

libtest::Shell *shotShell = nullptr;

QList<TextPdfLine> invoiceLines(const QString &number)
{
    const struct
    {
        double x, y, size;
        const char *text;
    } lines[] = {
        {72, 60, 18, "ACME Office Supplies GmbH"},
        {72, 84, 10, "Hauptstrasse 1, 10115 Berlin"},
        {72, 140, 12, "Invoice "},
        {72, 160, 12, "Date: 05.03.2024"},
        {72, 220, 11, "Paper A4, 500 sheets"},
        {420, 220, 11, "93,00 EUR"},
        {72, 240, 11, "Shipping"},
        {420, 240, 11, "7,00 EUR"},
        {72, 270, 11, "Net amount"},
        {420, 270, 11, "100,00 EUR"},
        {72, 290, 11, "VAT 19%"},
        {420, 290, 11, "19,00 EUR"},
        {72, 320, 12, "Total"},
        {420, 320, 12, "119,00 EUR"},
        {72, 380, 10, "IBAN DE89 3704 0044 0532 0130 00"},
        {72, 396, 10, "VAT ID DE123456789"},
    };
    QList<TextPdfLine> result;
    for (const auto &line : lines) {
        QString text = QString::fromUtf8(line.text);
        if (text == u"Invoice ")
            text += number;
        result.append({line.x, line.y, line.size, text});
    }
    return result;
}

// One document with a stored invoice of `pages` pages, its gross and date set.
std::shared_ptr<DocumentSchema> invoiceDocument(QKFolvaraLibrary &library, const QString &number,
                                                int pages)
{
    QList<TextPdfPage> list;
    for (int i = 0; i < pages; ++i)
        list.append({invoiceLines(number)});
    const QByteArray bytes = writeTextPdf(list).value_or(QByteArray());
    const auto moc = library.mainContext();
    auto document = DocumentSchema::vqNewDocument(*moc);
    document->setTitle(number);
    // Library files are written off the main thread.
    QFuture<std::optional<QString>> stored = QtConcurrent::run([&library, bytes, number] {
        return vqAssetStoreInLibrary(library, bytes, number + QStringLiteral(".pdf"),
                                     QStringLiteral("application/pdf"), std::nullopt);
    });
    if (!QTest::qWaitFor([&] { return stored.isFinished(); }, 20000))
        return nullptr;
    document->setVqAsset(stored.result());
    document->setGross(platform::Decimal(119));
    document->setDate(platform::dateFromDays(20240305));
    vqSaveAndHandleError(*moc);
    return document;
}

struct ShotLibrary
{
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<DocumentSchema> single;
    std::shared_ptr<DocumentSchema> twoPages;
};

ShotLibrary &shotLibrary()
{
    static ShotLibrary shots = [] {
        shotShell = new libtest::Shell;
        qAddPostRoutine([] {
            shots = {};
            delete std::exchange(shotShell, nullptr);
        });
        ShotLibrary made;
        made.library = shotShell->openReady(libtest::makeLibraryFolder());
        if (made.library) {
            made.single = invoiceDocument(*made.library, QStringLiteral("2024-117"), 1);
            made.twoPages = invoiceDocument(*made.library, QStringLiteral("2024-118"), 2);
        }
        return made;
    }();
    return shots;
}

// The pane alone in a window, as the document list will embed it.
class PaneWindow : public QWidget
{
public:
    explicit PaneWindow(PDFDisplayMode mode)
    {
        platform::UserDefaults::standard().set(QStringLiteral("PDFDisplayMode"), int(mode));
        platform::UserDefaults::standard().set(QStringLiteral("PDFAutoScales"), true);
        setWindowTitle(QStringLiteral("Invoice"));
        m_pane = new QKPDFDetailViewController(shotLibrary().library);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pane->view());
    }
    ~PaneWindow() override { m_pane->release(); }
    QKPDFDetailViewController *pane() const { return m_pane; }

private:
    QKPDFDetailViewController *m_pane;
};

const QList<QSize> paneSizes {QSize(1440, 900), QSize(800, 600), QSize(2560, 1440)};

const screenshots::Registration paneShot {{
    QStringLiteral("pdf-pane"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().single);
        return window;
    },
    paneSizes,
    1500,
}};

const screenshots::Registration loadingShot {{
    QStringLiteral("pdf-pane-loading"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        // What a document whose file is still in the cloud drive shows.
        window->pane()->pdfController()->setAssetLoadingState(1);
        return window;
    },
    {QSize(1440, 900)},
    500,
}};

const screenshots::Registration failedShot {{
    QStringLiteral("pdf-pane-failed"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->pdfController()->setAssetLoadingState(2);
        return window;
    },
    {QSize(1440, 900)},
    500,
}};

const screenshots::Registration twoUpShot {{
    QStringLiteral("pdf-pane-two-up"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::twoUp);
        window->pane()->showDocument(shotLibrary().twoPages);
        return window;
    },
    {QSize(1440, 900)},
    1500,
}};

} // namespace
