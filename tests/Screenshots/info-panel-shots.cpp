// The info panel beside a receipt's PDF: an open receipt with every row the library shows, the
// same receipt confirmed and locked under revision safety, and the debug row as debug mode adds
// it; a foreign receipt with the money rows filled (converted gross, two tax rates, contact,
// category, tags, IBAN) and the bank row's QR popover.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Javascript/text-pdf-writer.h"
#include "Library/library-test-support.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/user-defaults.h"
#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Bank/payment-methods.h"
#include "SidebarRight/Props/Views/info-field-factory.h"
#include "SidebarRight/Props/contact-field-rules.h"
#include "SidebarRight/Props/tag-field-rules.h"
#include "SidebarRight/Views/qk-info-view-controller.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "screenshot-registry.h"

#include <QCoreApplication>
#include <QFuture>
#include <QTest>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct InfoShotLibrary
{
    std::unique_ptr<libtest::Shell> shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<DocumentSchema> receipt;
    std::shared_ptr<DocumentSchema> foreignReceipt;
};

// A new document of the library whose asset is a PDF of `lines`.
std::shared_ptr<DocumentSchema> documentWithPdf(QKFolvaraLibrary &library,
                                                const QList<TextPdfLine> &lines)
{
    const QByteArray bytes = writeTextPdf({{lines}}).value_or(QByteArray());
    const auto moc = library.mainContext();
    auto document = DocumentSchema::vqNewDocument(*moc);
    // Library files are written off the main thread.
    QFuture<std::optional<QString>> stored = QtConcurrent::run([&library, bytes] {
        return vqAssetStoreInLibrary(library, bytes, QStringLiteral("receipt.pdf"),
                                     QStringLiteral("application/pdf"), std::nullopt);
    });
    if (!QTest::qWaitFor([&] { return stored.isFinished(); }, 20000))
        return nullptr;
    document->setVqAsset(stored.result());
    document->setDoctype(std::nullopt);
    return document;
}

std::shared_ptr<DocumentSchema> receiptDocument(QKFolvaraLibrary &library)
{
    const QList<TextPdfLine> lines {
        {72, 60, 18, QStringLiteral("Bäckerei Sonnenschein")},
        {72, 84, 10, QStringLiteral("Marktplatz 4, 80331 München")},
        {72, 140, 12, QStringLiteral("Receipt 2024-0815")},
        {72, 160, 12, QStringLiteral("Date: 12.03.2024")},
        {72, 220, 11, QStringLiteral("Catering, 24 persons")},
        {420, 220, 11, QStringLiteral("336,00 EUR")},
        {72, 260, 11, QStringLiteral("VAT 7%")},
        {420, 260, 11, QStringLiteral("21,98 EUR")},
        {72, 290, 12, QStringLiteral("Total")},
        {420, 290, 12, QStringLiteral("336,00 EUR")},
    };
    auto document = documentWithPdf(library, lines);
    if (!document)
        return nullptr;
    document->setTitle(QStringLiteral("Catering for the spring meeting"));
    document->setDate(QDate(2024, 3, 12).startOfDay());
    document->setPaymentDate(QDate(2024, 3, 20).startOfDay());
    document->setNotes(QStringLiteral("Paid by card at the counter.\nInvoice follows by mail."));
    document->setGross(platform::Decimal(336));
    vqSaveAndHandleError(*library.mainContext());
    return document;
}

platform::Decimal amount(QStringView text)
{
    return platform::Decimal::fromString(text).value_or(platform::Decimal());
}

// A receipt in US dollars in a library kept in euros, converted at a typed rate, with its tax
// split over both rates, a contact, a category, two tags and the payee's IBAN.
std::shared_ptr<DocumentSchema> foreignReceiptDocument(QKFolvaraLibrary &library)
{
    const QList<TextPdfLine> lines {
        {72, 60, 18, QStringLiteral("Harbor Books Inc.")},
        {72, 84, 10, QStringLiteral("118 Pier Street, Portland, OR")},
        {72, 140, 12, QStringLiteral("Invoice HB-20931")},
        {72, 160, 12, QStringLiteral("Date: 04/18/2024")},
        {72, 220, 11, QStringLiteral("Conference proceedings, 3 volumes")},
        {420, 220, 11, QStringLiteral("USD 84.00")},
        {72, 240, 11, QStringLiteral("Shipping")},
        {420, 240, 11, QStringLiteral("USD 35.00")},
        {72, 290, 12, QStringLiteral("Total")},
        {420, 290, 12, QStringLiteral("USD 119.00")},
    };
    auto document = documentWithPdf(library, lines);
    if (!document)
        return nullptr;
    document->setTitle(QStringLiteral("Proceedings for the library"));
    document->setDate(QDate(2024, 4, 18).startOfDay());
    document->setCurrencyCode(QStringLiteral("USD"));
    document->setGross(platform::Decimal(119));
    document->setAmount(amount(u"109.48"));
    document->setExchangeRate(amount(u"0.92"));
    document->removeAllTaxValues();
    document->vqSetTaxDetailWithPercent(19, amount(u"13.41"));
    document->vqSetTaxDetailWithPercent(7, amount(u"2.29"));
    document->vqTaxUpdateSum();
    document->setIban(QStringLiteral("DE02120300000000202051"));
    document->vqAssignContactWithTitle(QStringLiteral("Harbor Books Inc."));
    contactfield::applyCategoryText(*document, QStringLiteral("Books and media"));
    document->setVqTags(tagfield::tagsForTitles(
        *document, {QStringLiteral("Travel"), QStringLiteral("Conference 2026")}));
    vqSaveAndHandleError(*library.mainContext());
    return document;
}

InfoShotLibrary &shotLibrary()
{
    static InfoShotLibrary shots = [] {
        InfoShotLibrary made;
        made.shell = std::make_unique<libtest::Shell>();
        made.library = made.shell->openReady(libtest::makeLibraryFolder());
        if (made.library) {
            if (const auto settings = made.library->settingsShare()) {
                for (const char *key :
                     {"sShowReference", "sShowTitle", "sShowTax", "sShowContact", "sShowCategory",
                      "sShowTag", "sShowNotes", "sShowPayment", "sShowBank", "sShowID"})
                    settings->setValue(QString::fromLatin1(key), true);
                // A library kept in euros, as the first receipt's PDF is.
                settings->setSCurrency(QStringLiteral("EUR"));
                made.library->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
                settings->vqSetTaxRatesList(
                    {{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}});
                vqSaveAndHandleError(*made.library->mainContext());
            }
            made.receipt = receiptDocument(*made.library);
            made.foreignReceipt = foreignReceiptDocument(*made.library);
        }
        qAddPostRoutine([] { shots = {}; });
        return made;
    }();
    return shots;
}

void setLocked(bool locked)
{
    InfoShotLibrary &shots = shotLibrary();
    if (!shots.receipt)
        return;
    shots.library->settingsShare()->setSRevisionSafetyMode(locked ? 1 : 0);
    shots.receipt->setConfirmed(locked);
    vqSaveAndHandleError(*shots.library->mainContext());
}

// The detail pane with its info panel, as the document list shows it.
class InfoPaneWindow : public QWidget
{
public:
    explicit InfoPaneWindow(const std::shared_ptr<DocumentSchema> &document = shotLibrary().receipt)
    {
        setWindowTitle(QStringLiteral("Receipt"));
        m_pane = new QKPDFDetailViewController(shotLibrary().library);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pane->view());
        m_pane->showDocument(document);
    }
    ~InfoPaneWindow() override { m_pane->release(); }
    QKInfoViewController *panel() const
    {
        return qobject_cast<QKInfoViewController *>(m_pane->infoController());
    }
    template<class Field>
    Field *field() const
    {
        if (QKInfoViewController *shown = panel()) {
            for (VqViewControllerBase *candidate : shown->listedView()->viewControllers()) {
                if (auto *found = qobject_cast<Field *>(candidate))
                    return found;
            }
        }
        return nullptr;
    }

    // Pays by QR code. The popover is a window of its own, which a picture of this window
    // leaves out: it is shown inside the window, where it opens, beside the pay button.
    void openQrPopover()
    {
        QKInfoBank *bank = field<QKInfoBank>();
        if (!bank)
            return;
        bank->handleChange(payment::sepaQrId);
        platform::Popover *popover = bank->popover();
        popover->hide();
        popover->setParent(this, Qt::Widget);
        popover->setAutoFillBackground(true); // a window of its own paints its background
        popover->adjustSize();
        const QWidget *pay = bank->payButton();
        const QPoint button = pay->mapTo(this, QPoint(0, pay->height() / 2));
        popover->move(button.x() - popover->width() - 8, button.y() - popover->height() / 2);
        popover->show();
        popover->raise();
        // The picture is taken at once: let the panel paint first.
        QTest::qWait(300);
    }

private:
    QKPDFDetailViewController *m_pane;
};

const screenshots::Registration openShot {{
    QStringLiteral("info-panel"),
    [] {
        setLocked(false);
        return std::make_unique<InfoPaneWindow>();
    },
    {QSize(1440, 900)},
    1500,
}};

const screenshots::Registration lockedShot {{
    QStringLiteral("info-panel-locked"),
    [] {
        setLocked(true);
        return std::make_unique<InfoPaneWindow>();
    },
    {QSize(1440, 900)},
    1500,
}};

const screenshots::Registration debugShot {{
    QStringLiteral("info-panel-debug"),
    [] {
        setLocked(false);
        auto window = std::make_unique<InfoPaneWindow>();
        // The row debug mode adds, which the user default turns on only at start.
        if (QKInfoViewController *panel = window->panel()) {
            panel->listedView()->addViewControllers(
                {vqMakeInfoField(InfoFieldKind::debug, shotLibrary().library)});
            panel->listedView()->layoutColumn();
        }
        return window;
    },
    {QSize(1440, 900)},
    1500,
}};

// The foreign receipt's panel at the usual size, at the window's least width (1 grows to it:
// the panel at its least width) and at a large size.
const QList<QSize> moneySizes {QSize(1440, 900), QSize(1, 900), QSize(2560, 1440)};

const screenshots::Registration fullPanel {{
    QStringLiteral("info-panel-full"),
    [] {
        setLocked(false);
        platform::UserDefaults::standard().set(payment::chosenMethodKey, payment::sepaId);
        return std::make_unique<InfoPaneWindow>(shotLibrary().foreignReceipt);
    },
    moneySizes,
    1500,
}};

const screenshots::Registration qrPopover {{
    QStringLiteral("info-qr-popover"),
    [] {
        setLocked(false);
        return std::make_unique<InfoPaneWindow>(shotLibrary().foreignReceipt);
    },
    {QSize(1440, 900)},
    1500,
    [](QWidget &window) { static_cast<InfoPaneWindow &>(window).openQrPopover(); },
}};

} // namespace
