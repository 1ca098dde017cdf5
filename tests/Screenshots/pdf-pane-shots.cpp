// The PDF detail pane: an invoice with its found values in single-page mode, the same while
// its file still comes from the cloud drive, and a two-page invoice two up.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Javascript/text-pdf-writer.h"
#include "Library/library-test-support.h"
#include "PDF/Views/pdf-controls-overlay.h"
#include "PDF/Views/qk-pdf-button.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/Views/qk-pdf-view.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-dates.h"
#include "screenshot-registry.h"
#include "shot-library.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFuture>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The amounts agree with each other and with the record made in invoiceDocument(): 93 + 7 = 100
// net, 19% of it is 19, and the total is 119.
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
        // The match includes the trailing space, so the table entry and this text must change
        // together. For "2024-117" the line becomes "Invoice 2024-117".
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
    // The pages are all alike, each with the full invoice on it.
    for (int i = 0; i < pages; ++i)
        list.append({invoiceLines(number)});
    // If the writer gives nothing, empty bytes go on to the asset store.
    const QByteArray bytes = writeTextPdf(list).value_or(QByteArray());
    const auto moc = library.mainContext();
    auto document = DocumentSchema::vqNewDocument(*moc);
    document->setTitle(number);
    // Library files are written off the main thread.
    QFuture<std::optional<QString>> stored = QtConcurrent::run([&library, bytes, number] {
        return vqAssetStoreInLibrary(library, bytes, number + QStringLiteral(".pdf"),
                                     QStringLiteral("application/pdf"), std::nullopt);
    });
    // Waiting this way keeps the main thread's event loop running while the worker stores the
    // file. After 20 seconds the function gives up with null, before the document gets its asset,
    // gross and date.
    if (!QTest::qWaitFor([&] { return stored.isFinished(); }, 20000))
        return nullptr;
    document->setVqAsset(stored.result());
    // The same total as printed on the page; the context menu shot later looks for this amount
    // among the overlay buttons.
    document->setGross(platform::Decimal(119));
    // The argument is written as year, month and day in one number: 20240305 is the 05.03.2024
    // printed on the invoice.
    document->setDate(platform::dateFromDays(20240305));
    vqSaveAndHandleError(*moc);
    return document;
}

// The samples the shots pick from. The two invoices can be null, since invoiceDocument() returns
// null when storing takes too long.
struct ShotDocuments
{
    std::shared_ptr<DocumentSchema> single;
    std::shared_ptr<DocumentSchema> twoPages;
    std::shared_ptr<DocumentSchema> fileless;
    std::shared_ptr<DocumentSchema> filelessLocked;
};

// A document whose file went missing; confirmed under revision safety it is locked.
std::shared_ptr<DocumentSchema> filelessDocument(QKFolvaraLibrary &library, const QString &title,
                                                 bool locked)
{
    const auto moc = library.mainContext();
    auto document = DocumentSchema::vqNewDocument(*moc);
    document->setTitle(title);
    if (locked) {
        document->setConfirmed(true);
        // The mode belongs to the library's shared settings, so it holds for the other samples
        // too; they are not locked by it because only this one is confirmed.
        library.settingsShare()->setSRevisionSafetyMode(1);
    }
    vqSaveAndHandleError(*moc);
    return document;
}

// A local static, so that it is built at the first call, from a shot's build function once main()
// has its QApplication, and not during static initialisation as the registrations are. Later calls
// return the same object, so the shots share one set of documents.
screenshots::ShotLibrary<ShotDocuments> &shotLibrary()
{
    static screenshots::ShotLibrary<ShotDocuments> shots([](const auto &library, auto &made) {
        made.single = invoiceDocument(*library, QStringLiteral("2024-117"), 1);
        made.twoPages = invoiceDocument(*library, QStringLiteral("2024-118"), 2);
        made.fileless = filelessDocument(*library, QStringLiteral("2024-119"), false);
        made.filelessLocked = filelessDocument(*library, QStringLiteral("2024-120"), true);
    });
    return shots;
}

// The pane alone in a window, as the document list will embed it.
class PaneWindow : public QWidget
{
public:
    explicit PaneWindow(PDFDisplayMode mode)
    {
        // The defaults outlive a window, so each window writes its own mode before the pane is
        // made. Otherwise a single-page shot taken after the two-up one would start with twoUp
        // still set.
        platform::UserDefaults::standard().set(QStringLiteral("PDFDisplayMode"), int(mode));
        platform::UserDefaults::standard().set(QStringLiteral("PDFAutoScales"), true);
        setWindowTitle(QStringLiteral("Invoice"));
        m_pane = new QKPDFDetailViewController(shotLibrary().library());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pane->view());
    }
    // Runs before the QWidget destructor deletes the child widgets, so the pane's view still
    // exists when the pane is released.
    ~PaneWindow() override { m_pane->release(); }
    QKPDFDetailViewController *pane() const { return m_pane; }

private:
    QKPDFDetailViewController *m_pane;
};

// Must stay above paneShot, which copies it during static initialisation; within one source file
// that runs from top to bottom.
const QList<QSize> paneSizes {QSize(1440, 900), QSize(800, 600), QSize(2560, 1440)};

// take() builds one window to work out the sizes and then a new one for each size, so these three
// sizes mean four PaneWindows per theme. The 1500 is the wait in milliseconds after the window is
// exposed.
const screenshots::Registration paneShot {{
    QStringLiteral("pdf-pane"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().sample().single);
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
        // Set directly on the controller, as in the loading shot but with state 2; no document is
        // shown in either.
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
        window->pane()->showDocument(shotLibrary().sample().twoPages);
        return window;
    },
    {QSize(1440, 900)},
    1500,
}};

// The pointer moving over the page: the controls HUD fades in.
void moveOverPages(PaneWindow &window)
{
    // The event goes straight to the document view, so the real pointer need not be there. It lies
    // halfway across and 200 pixels down: in a view 800 wide, at (400, 200).
    QWidget *pages = window.pane()->pdfView()->documentView();
    const QPointF at(pages->width() / 2.0, 200);
    QMouseEvent move(QEvent::MouseMove, at, pages->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pages, &move);
}

const screenshots::Registration hudShot {{
    QStringLiteral("pdf-hud"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().sample().twoPages);
        return window;
    },
    // The narrow one: the PDF view at its least width, the panel on two lines.
    {QSize(1440, 900), QSize(541, 900)},
    1500,
    [](QWidget &window) {
        // The cast holds because take() passes the very window that this shot's build function
        // made.
        moveOverPages(static_cast<PaneWindow &>(window));
        QTest::qWait(400); // the fade-in
    },
}};

// The context menu over the found gross amount, drawn inside the window (menus are windows of
// their own), with its page submenu open beside it.
const screenshots::Registration contextMenuShot {{
    QStringLiteral("pdf-context-menu"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().sample().single);
        return window;
    },
    {QSize(1440, 900)},
    2500,
    [](QWidget &window) {
        QKPDFDetailViewController *pane = static_cast<PaneWindow &>(window).pane();
        QKPDFButton *amount = nullptr;
        for (QKPDFButton *button : pane->pdfController()->overlayButtons()) {
            // The quotes are part of the match, so that an amount such as 1119.00 is not taken for
            // it. If several buttons match, the last one wins.
            if (button->toolTip().contains(QStringLiteral("'119.00'")))
                amount = button;
        }
        // Without the button the picture is still taken, just without a menu.
        if (!amount)
            return;
        // Tells the button that the pointer is over it before the menu is asked for, as it would
        // be with a real right click.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), amount->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(amount, &enter);
        const QPoint at = amount->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, amount->mapToGlobal(at));
        // Asked for directly instead of sending the event, so that the menu is at hand to be laid
        // into the window.
        QMenu *menu = pane->pdfView()->menuForEvent(&event);
        if (!menu)
            return;
        // QMenu emits this when it pops up, which never happens here. It has to come before the
        // entries are read and the size is taken, as its handlers may change both.
        Q_EMIT menu->aboutToShow();
        QMenu *pages = nullptr;
        QAction *pagesEntry = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->menu()) {
                pages = action->menu();
                pagesEntry = action;
            }
        }
        QPoint corner = window.mapFromGlobal(amount->mapToGlobal(at));
        // Reparenting with Qt::Widget takes away the popup flag and hands the menu to the window,
        // which deletes it. It also hides the menu, hence the show() below.
        menu->setParent(&window, Qt::Widget);
        menu->setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout covers the menu, so it gets its size by hand, and before its height is used
        // below.
        menu->resize(menu->sizeHint());
        // As a popup does near the screen's bottom: opened upwards.
        if (corner.y() + menu->height() > window.height())
            corner.setY(std::max(0, corner.y() - menu->height()));
        menu->move(corner);
        menu->show();
        menu->raise();
        if (pages) {
            Q_EMIT pages->aboutToShow();
            pages->setParent(&window, Qt::Widget);
            // Beside the menu with 4 pixels of overlap, level with its entry: with the corner at
            // (600, 400), a width of 220 and the entry at 60, it lands at (816, 460).
            pages->move(corner + QPoint(menu->width() - 4, menu->actionGeometry(pagesEntry).top()));
            pages->resize(pages->sizeHint());
            pages->show();
            pages->raise();
        }
        // Lets the event loop paint the new menus before take() goes on to the picture.
        QTest::qWait(200);
    },
}};

const screenshots::Registration dropZoneShot {{
    QStringLiteral("pdf-drop-zone"),
    [] {
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().sample().fileless);
        return window;
    },
    {QSize(1440, 900)},
    500,
}};

const screenshots::Registration lockedDropZoneShot {{
    QStringLiteral("pdf-drop-zone-locked"),
    [] {
        // Differs from the shot above only in its document, which is confirmed.
        auto window = std::make_unique<PaneWindow>(PDFDisplayMode::singlePage);
        window->pane()->showDocument(shotLibrary().sample().filelessLocked);
        return window;
    },
    {QSize(1440, 900)},
    500,
}};

} // namespace
