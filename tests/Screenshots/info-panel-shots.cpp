// The info panel beside a receipt's PDF: an open receipt with every row the library shows, the
// same receipt confirmed and locked under revision safety, and the debug row as debug mode adds
// it.
#include "Database/Assets/asset-store.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Javascript/text-pdf-writer.h"
#include "Library/library-test-support.h"
#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "SidebarRight/Props/Views/info-field-factory.h"
#include "SidebarRight/Views/qk-info-view-controller.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "screenshot-registry.h"
#include "shot-library.h"

#include <QFuture>
#include <QTest>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct InfoSample
{
    std::shared_ptr<DocumentSchema> receipt;
};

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
    document->setTitle(QStringLiteral("Catering for the spring meeting"));
    document->setDate(QDate(2024, 3, 12).startOfDay());
    document->setPaymentDate(QDate(2024, 3, 20).startOfDay());
    document->setNotes(QStringLiteral("Paid by card at the counter.\nInvoice follows by mail."));
    document->setGross(platform::Decimal(336));
    vqSaveAndHandleError(*moc);
    return document;
}

screenshots::ShotLibrary<InfoSample> &shotLibrary()
{
    static screenshots::ShotLibrary<InfoSample> shots([](const auto &library, auto &made) {
        if (const auto settings = library->settingsShare()) {
            for (const char *key :
                 {"sShowReference", "sShowTitle", "sShowNotes", "sShowPayment", "sShowID"})
                settings->setValue(QString::fromLatin1(key), true);
            vqSaveAndHandleError(*library->mainContext());
        }
        made.receipt = receiptDocument(*library);
    });
    return shots;
}

void setLocked(bool locked)
{
    auto &shots = shotLibrary();
    const auto &receipt = shots.sample().receipt;
    if (!receipt)
        return;
    shots.library()->settingsShare()->setSRevisionSafetyMode(locked ? 1 : 0);
    receipt->setConfirmed(locked);
    vqSaveAndHandleError(*shots.library()->mainContext());
}

// The detail pane with its info panel, as the document list shows it.
class InfoPaneWindow : public QWidget
{
public:
    InfoPaneWindow()
    {
        setWindowTitle(QStringLiteral("Receipt"));
        m_pane = new QKPDFDetailViewController(shotLibrary().library());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pane->view());
        m_pane->showDocument(shotLibrary().sample().receipt);
    }
    ~InfoPaneWindow() override { m_pane->release(); }
    QKInfoViewController *panel() const
    {
        return qobject_cast<QKInfoViewController *>(m_pane->infoController());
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
                {vqMakeInfoField(InfoFieldKind::debug, shotLibrary().library())});
            panel->listedView()->layoutColumn();
        }
        return window;
    },
    {QSize(1440, 900)},
    1500,
}};

} // namespace
