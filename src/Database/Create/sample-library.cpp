/*
 * Generates a library of sample documents and, when such a library is opened, queues the rendering
 * of their PDFs. vqGenerateSampleLibrary asks for a place, vqGenerateSampleLibraryAt copies the
 * answer out of the dialog state and moves to a pool thread, and generateFakeData runs the script
 * inside the creation of the library. The script's result, kept in the folder, links the two
 * halves: startFakeDataGeneration reads it back and makes one operation per entry.
 */
#include "Database/Create/sample-library.h"

#include "Database/Create/default-records.h"
#include "Database/Create/fake-pdf-operation.h"
#include "Database/Create/library-location-chooser.h"
#include "Database/Create/new-library.h"
#include "Database/Create/state-create.h"
#include "Database/Storage/storage.h"
#include "Import/library-opener.h"
#include "Import/qk-import.h"
#include "Javascript/javascript-fake-api.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"

#include <QThreadPool>

namespace {

// The list "pdf" of the file's JSON, when the file is a map with a list of maps there.
std::optional<QVariantList> pdfEntries(const QByteArray &bytes)
{
    // A parse error and a wrong shape both give nullopt. An empty list is returned as it is, and
    // the caller decides what it means.
    QVariant json;
    try {
        json = vqJSONParse(bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (vqJSONKindOf(json) != VqJSONKind::object)
        return std::nullopt;
    const QVariant pdf = json.toMap().value(QStringLiteral("pdf"));
    if (vqJSONKindOf(pdf) != VqJSONKind::array)
        return std::nullopt;
    QVariantList entries = pdf.toList();
    // One entry that is not a map rejects the whole list, because the caller turns each entry into
    // a map without checking again. as_const keeps the loop from detaching the shared list.
    for (const QVariant &entry : std::as_const(entries)) {
        if (vqJSONKindOf(entry) != VqJSONKind::object)
            return std::nullopt;
    }
    return entries;
}

} // namespace

void vqGenerateSampleLibrary(bool isFolder)
{
    // Without an installed chooser the command does nothing.
    const std::shared_ptr<LibraryLocationChooser> chooser = libraryLocationChooser().get();
    if (!chooser)
        return;
    chooser->chooseLocation(StateCreateMode::fake, !isFolder,
                            vqLocalized(QStringLiteral("save.fake.title")),
                            vqLocalized(QStringLiteral("save.fake.action")), std::nullopt,
                            [](const QUrl &url, const std::shared_ptr<StateCreate> &state) {
                                if (state)
                                    vqGenerateSampleLibraryAt(url, *state);
                            });
}

void vqGenerateSampleLibraryAt(const QUrl &url, const StateCreate &state)
{
    // All the job needs is read from the state here and captured by value: the job runs after this
    // call may have returned, when the reference can no longer be relied on.
    const QVariantList changes = newLibraryDefaultRecords(state);
    const QString currency = state.currency();
    QList<double> taxRates;
    // The script gets the bare rates in the order of the map's keys; the keys themselves are not
    // passed.
    for (const auto &[key, rate] : state.taxRates())
        taxRates.append(rate.rate);
    const int count = state.fakeCount();
    std::optional<QString> password;
    if (state.useEncryption())
        password = state.password();
    // The script call blocks for a while, so it runs on the shared pool; the opening comes
    // back to the main thread.
    QThreadPool::globalInstance()->start([url, currency, taxRates, changes, count, password] {
        if (generateFakeData(url, currency, taxRates, changes, count, password))
            vqOpenLibraryLater(url);
    });
}

bool generateFakeData(const QUrl &url, const QString &currency, const QList<double> &taxRates,
                      const QVariantList &changes, int count,
                      const std::optional<QString> &password)
{
    const auto content = [&](VqStorage &storage, const QString &) {
        std::optional<QVariantMap> result
            = JavascriptFakeAPI().createFakeContent(count, currency, taxRates);
        // The first test guards the dereference in the second. The throw passes through
        // vqWriteNewLibrary, which takes the folder away, before the catch below turns it into
        // false.
        if (!result || vqJSONKindOf(result->value(QStringLiteral("items"))) != VqJSONKind::array)
            throw FakeError(FakeError::Code::generationFailed, QStringLiteral("generationFailed"));
        // The default records come first and the script's items follow them in the same
        // transaction.
        QVariantList records = changes;
        records.append(result->value(QStringLiteral("items")).toList());
        // Never sealed: the library reads it before anything else, as it is.
        storage.writeRaw({fakeFileName}, vqJSONEncodePretty(*result));
        return records;
    };
    try {
        vqWriteNewLibrary(url, content, password);
    } catch (const std::exception &error) {
        // vqWriteNewLibrary has already logged the same error with the path, so one failure leaves
        // two lines in the log.
        vqLog().error(QStringLiteral("Error writing changes: ") + QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void startFakeDataGeneration(QKFolvaraLibrary &library)
{
    const std::shared_ptr<VqStorage> storage = library.storage();
    if (!library.fileURL() || !storage)
        return;
    std::optional<QByteArray> bytes;
    QUrl fakeFile;
    // A storage error only ends this attempt. The file is not deleted here, so a later opening can
    // try again.
    try {
        fakeFile = storage->fileUrl({fakeFileName});
        bytes = storage->readRaw({fakeFileName}, true, false);
    } catch (const std::exception &) {
        return;
    }
    if (!bytes)
        return;
    const std::optional<QVariantList> entries = pdfEntries(*bytes);
    const std::shared_ptr<QKImport> import = library.importModule();
    const std::shared_ptr<platform::ManagedObjectContext> moc = library.mainContext();
    // Such a file would yield no operation at any opening, so it is removed; an empty list counts
    // the same as an invalid one. This comes before the import check, so the removal does not
    // depend on an import module.
    if (!entries || entries->isEmpty()) {
        vqRemoveFakeFile(fakeFile);
        return;
    }
    if (!import || !moc)
        return; // kept for an opening that can render them
    vqLog().debug(QStringLiteral("Sample documents to render: %1").arg(entries->size()));
    // All operations share this ledger, built with the full count before the first one is queued:
    // 3 entries give a ledger for 3 and 3 operations holding it.
    const auto ledger = std::make_shared<SamplePdfLedger>(fakeFile, entries->size());
    for (const QVariant &entry : *entries) {
        import->importQueue().addOperation(std::make_shared<FakePdfOperation>(
            library.sharedLibrary(), moc, entry.toMap(), ledger));
    }
}
