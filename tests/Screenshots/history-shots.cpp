// The history of a document changed on two devices, as the info panel shows it.
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/transaction-file.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/main-thread.h"
#include "Libs/Extensions/uid.h"
#include "Web/Vue/History/history-transaction-ref.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "screenshot-registry.h"
#include "shot-library.h"
#include "web-shot-support.h"

#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QWebEnginePage>

namespace {

struct HistorySample
{
    // The document's uid, from which the shot fetches the record again later.
    QString uid;
};

// Builds a library whose document was changed on two devices. This device's change is saved
// normally, while the other's is written as a transaction file into the library folder and then
// read in by a sync.
screenshots::ShotLibrary<HistorySample> &historyLibrary()
{
    static screenshots::ShotLibrary<HistorySample> shots([](const auto &library, auto &made) {
        platform::ManagedObjectContext &moc = *library->mainContext();
        // Names the device in two places: as the uid of the "Office iMac" record and in the
        // transaction written below. They must match for the change to lead to that name.
        const QString otherDevice = vqUUID();
        vqInsertRecord<LocalSchema>(moc, otherDevice, QStringLiteral("Office iMac"));
        vqInsertRecord<ContactSchema>(moc, QStringLiteral("contact-stadtwerke"),
                                      QStringLiteral("Stadtwerke Nord"));
        made.uid = vqUUID();
        auto doc
            = vqInsertRecord<DocumentSchema>(moc, made.uid, QStringLiteral("Electricity December"));
        // Refers to the contact inserted above by its uid.
        doc->setContact(QStringLiteral("contact-stadtwerke"));
        // In another currency than the library's, with tax at two rates.
        doc->setCurrencyCode(QStringLiteral("CHF"));
        doc->setGross(platform::Decimal::fromLeadingNumber(QStringLiteral("142.80")));
        doc->vqSetTaxDetailWithPercent(8.1, platform::Decimal::fromLeadingNumber(u"8.60"));
        doc->vqSetTaxDetailWithPercent(2.6, platform::Decimal::fromLeadingNumber(u"1.54"));
        // Follows both tax entries, whose amounts, 8.60 and 1.54, add up to 10.14.
        doc->vqTaxUpdateSum();
        doc->setAmount(platform::Decimal::fromLeadingNumber(QStringLiteral("151.97")));
        doc->setDate(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        library->saveDocument();
        // Waits until this device's own change is on disk before the other device's file is placed
        // beside it.
        library->syncManager()->waitForWrites();

        // A second storage object on the same folder plays the other device. It takes the default
        // file extension, which also goes into the path of the transaction below.
        VqStorageSystem other(*library->fileURL());
        other.setFileExtension(VqStorage::defaultFileExtension.toString());
        const QString client = vqUUID();
        // The line has the uid of the document saved above, so it counts as a later change to it
        // and not as a new document. It corrects the title and adds notes and a link.
        const QVariantList lines {QVariantMap {{"_id", made.uid},
                                               {"_type", "doc"},
                                               {"_v", 40},
                                               {"title", "Electricity December (corrected)"},
                                               {"notes", "Paid by direct debit"},
                                               {"url", "https://example.com/bill/2026-12"}}};
        // The change is dated 4 December 2026, three days after the document's own date. The file
        // gets number 0 because the client id was just created and has no earlier files.
        other.write(
            transactionData(lines, QDateTime(QDate(2026, 12, 4), QTime(9, 30)).toSecsSinceEpoch(),
                            other.checksum({QStringLiteral("info.json")}), otherDevice),
            *vqNumberedFilePath(QStringLiteral("transactions"), client, 0, other.fileExtension()));
        // The sync does not have to be finished when this returns, which is why the wait below
        // keeps the event loop running.
        library->doSync();
        vqWaitWithEventLoop(
            [&] {
                // Done when the document's history has an entry from the new client id; entries of
                // this device do not count. The wait lasts 15 seconds at most.
                for (const auto &ref :
                     transactionRefs(library->syncManager()->statusStorage().value(), made.uid)) {
                    if (ref.clientId == client)
                        return true;
                }
                return false;
            },
            std::chrono::seconds(15));
    });
    return shots;
}

const screenshots::Registration historyShot {{
    QStringLiteral("history"),
    [] {
        auto &shots = historyLibrary();
        auto window = std::make_unique<screenshots::WebShotWindow<QKHistoryWebViewController>>();
        window->setWindowTitle(QStringLiteral("History"));
        window->controller = new QKHistoryWebViewController(shots.library(), window.get());
        window->setCentralWidget(window->controller->view());
        // Fetches the record from the library's context by uid. The document has to be set before
        // the history is emitted, as that call works on the current one.
        window->controller->setCurrentDocument(
            vqGetRecord<DocumentSchema>(shots.library()->mainContext().get(), shots.sample().uid));
        window->controller->emitCurrentHistory();
        return window;
    },
    {QSize(1440, 900), QSize(800, 600), QSize(2560, 1440)},
    150,
    [](QWidget &window) {
        // One device element could be this device's change alone; the picture is ready when the
        // other device's is there too.
        screenshots::waitForPage(
            window, QStringLiteral("document.querySelectorAll('.device').length >= 2"));
    },
}};

} // namespace
