/*
 * Checks that a copy of a library opens as a library of its own and holds what the source held at
 * that moment. Full copies are made straight from the storage folder or from an open library,
 * stripped copies from an open library, and the save commands run the whole path through location
 * chooser, confirmation, alerts and opener. Most tests build a source, write the copy to a new
 * place, verify its storage and then reopen it in a second shell to read the records. Recorders
 * stand in for the dialogs and the opener, so nothing waits for a user.
 */
#include "Database/Create/copy-test-library.h"
#include "Database/Create/full-copy.h"
#include "Database/Create/library-location-chooser.h"
#include "Database/Create/save-copy.h"
#include "Database/Create/state-create.h"
#include "Database/Create/stripped-copy.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/source-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Verify/library-verify.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/localization.h"
#include "Platform/Foundation/operation-queue.h"
#include "support/service-override.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// Copies of an open library, and the copies opened: the library document's own threads and
// queues are at work here.

using namespace copytest;

namespace {

// The source library (with its gap), open and ready, with a second file (an original) on the
// whole document.
struct OpenSource
{
    // The member order matters: the library's initializer needs both the folder and the shell, and
    // on destruction the library reference goes first, then the shell, then the files.
    CopyTestLibrary files {true};
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library = shell.openReady(files.folder);
    QByteArray originalBytes = QByteArrayLiteral("original scan bytes");

    OpenSource()
    {
        auto &moc = *library->mainContext();
        const auto whole = vqGetRecord<DocumentSchema>(&moc, files.wholeDoc);
        // Written beside the open library, as another machine's file arrives.
        const auto storage = storageOf(files.folder);
        // The url must name the same client and number, clientB and 3, as the path written below;
        // otherwise the record would point at a file that is not there.
        const QString url = assetUrlFromAssetContent(
            assetContentForData(originalBytes, QStringLiteral("scan.jpg"),
                                QStringLiteral("image/jpeg")),
            files.clientB, 3);
        storage->write(originalBytes,
                       *vqNumberedFilePath(QStringLiteral("assets"), files.clientB, 3,
                                           storage->fileExtension()));
        // The record is changed inside the context's own block and saved afterwards, so the
        // library holds a document with both an asset and an original.
        moc.performAndWait([&] { whole->setVqAssetOriginal(url); });
        vqSaveAndHandleError(moc);
    }
};

// Notes what the copy commands ask for and drops the completion, so no location is ever chosen and
// no copy starts.
class ChooserRecorder : public LibraryLocationChooser
{
public:
    struct Request
    {
        StateCreateMode mode;
        bool isPackage;
        QString title;
        std::optional<QString> initialName;
    };
    void chooseLocation(StateCreateMode mode, bool isPackage, const QString &title, const QString &,
                        const std::optional<QString> &initialName, Completion) override
    {
        requests.append({mode, isPackage, title, initialName});
    }
    QList<Request> requests;
};

} // namespace

// Runs three kinds of copy through the same checks. The source has a gap when the row repairs or
// strips, so the plain full copy works on an intact library, while the other two must yield a copy
// that verifies although their source has a hole.
TEST(LibraryCopy, FullAndStrippedCopiesReopenWithThePresentRecordsAndNoneOfThisDevicesFolders)
{
    struct Case
    {
        const char *name;
        bool stripped;
        bool repair;
    };
    for (const Case &row : {Case {"full", false, false}, Case {"full over a gap", false, true},
                            Case {"stripped over a gap", true, false}}) {
        SCOPED_TRACE(row.name);
        const CopyTestLibrary source(row.repair || row.stripped);
        const QString place = copyPlace();
        if (row.stripped) {
            // A stripped copy is made from an open library, a full one from the storage alone.
            // This shell and its library end with the block, before the copy is opened in a shell
            // of its own.
            libtest::Shell shell;
            const auto library = shell.openReady(source.folder);
            ASSERT_TRUE(library);
            vqWriteStrippedCopy(*library, QUrl::fromLocalFile(place), false, std::nullopt);
        } else {
            vqWriteFullCopy(*storageOf(source.folder), QUrl::fromLocalFile(place), row.repair,
                            std::nullopt);
        }
        EXPECT_TRUE(verifyLibraryStorage(*storageOf(place)).passed());

        libtest::Shell shell;
        const auto library = shell.openReady(place);
        ASSERT_TRUE(library);
        auto &moc = *library->mainContext();
        EXPECT_EQ(liveCount(moc, DocumentSchema::entityName), 4);
        EXPECT_EQ(SourceSchema::vqAllActiveWithMoc(moc).size(), 0u);
        const auto whole = vqGetRecord<DocumentSchema>(&moc, source.wholeDoc);
        ASSERT_TRUE(whole);
        moc.performAndWait([&] {
            EXPECT_EQ(whole->title(), u"Renamed");
            EXPECT_EQ(whole->vqAssetData(), source.wholeBytes);
        });
        // A deleted document must not come back as a record, even though a full copy may still
        // carry its history.
        EXPECT_FALSE(vqGetRecord<DocumentSchema>(&moc, source.deletedDoc));
    }
}

// Saves return before the library's writer has stored their transactions: a full copy made
// right after an edit waits for them and carries the edit.
TEST(LibraryCopy, AFullCopyRightAfterASaveCarriesTheEdit)
{
    const CopyTestLibrary source(false);
    libtest::Shell shell;
    const auto library = shell.openReady(source.folder);
    ASSERT_TRUE(library);
    platform::OperationQueue &writer = library->syncManager()->writeQueue();
    // With the writer suspended, the save below leaves its transaction queued, so the copy starts
    // while the edit is not yet in the library folder.
    writer.setSuspended(true);
    auto &moc = *library->mainContext();
    const auto whole = vqGetRecord<DocumentSchema>(&moc, source.wholeDoc);
    ASSERT_TRUE(whole);
    moc.performAndWait([&] { whole->setTitle(QStringLiteral("Edited just before the copy")); });
    vqSaveAndHandleError(moc);
    // The writer goes on a moment later, as a slow library folder does.
    std::thread slowFolder([&writer] {
        // This thread goes straight into createFullCopy, so another one has to resume the queue. A
        // copy that did not wait for the writer would miss the edit made 300 ms earlier.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.setSuspended(false);
    });
    const QString place = copyPlace();
    createFullCopy(library, QUrl::fromLocalFile(place), false, false, std::nullopt);
    // Joined ahead of the assertions: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    slowFolder.join();

    libtest::Shell copyShell;
    const auto copy = copyShell.openReady(place);
    ASSERT_TRUE(copy);
    const auto copied = vqGetRecord<DocumentSchema>(copy->mainContext().get(), source.wholeDoc);
    ASSERT_TRUE(copied);
    copy->mainContext()->performAndWait(
        [&] { EXPECT_EQ(copied->title(), u"Edited just before the copy"); });
}

// Looks at the copy twice, first as raw transactions and then as a reopened library. The first
// shows how the copy was numbered and which keys it holds, the second that a library reading it
// finds the same bytes.
TEST(LibraryStrippedCopy, CarriesThePresentRecordsAndTheirReadableFilesUnderOneNewClient)
{
    for (const bool stripOriginals : {false, true}) {
        SCOPED_TRACE(stripOriginals ? "without originals" : "with originals");
        OpenSource source;
        ASSERT_TRUE(source.library);
        const QString place = copyPlace();
        const StrippedCopyResult result = vqWriteStrippedCopy(
            *source.library, QUrl::fromLocalFile(place), stripOriginals, std::nullopt);
        // The damaged and the missing file are dropped; no number is spent on them.
        EXPECT_EQ(result.droppedFiles, 2);
        // Two files can be read, the asset of wholeDoc and the original that OpenSource attached.
        // Without originals 2 becomes 1, while the count of dropped files stays at 2 either way.
        EXPECT_EQ(result.copiedFiles, stripOriginals ? 1 : 2);

        const auto copy = storageOf(place);
        const SyncInfoFile info = copy->readStorageInfoFile();
        // A new workspace id keeps the copy apart from its source, so the two are not taken for
        // the same library.
        EXPECT_NE(info.workspaceId, source.files.workspaceId);
        EXPECT_EQ(info.createDeviceId, vqDeviceId());
        EXPECT_TRUE(verifyLibraryStorage(*copy).passed());
        const QStringList clients = copy->clientIds();
        ASSERT_EQ(clients.size(), 1);
        const auto transactions = transactionsOf(*copy, clients.first());
        // The history is folded into one transaction of one client, with lines for present
        // records; the deleted document and this device's folder have none.
        ASSERT_EQ(transactions.size(), 1);
        EXPECT_TRUE(lineOf(transactions, source.files.deletedDoc).isEmpty());
        EXPECT_TRUE(lineOf(transactions, source.files.ownFolder).isEmpty());
        const QVariantMap whole = lineOf(transactions, source.files.wholeDoc);
        const auto file = assetInfoFromAssetUrl(whole.value(QStringLiteral("asset")).toString());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->clientId, clients.first());
        // Files are renumbered from 0 under the new client, so the url in the record has to be
        // rewritten to match. The checksum still equals that of the source bytes.
        EXPECT_EQ(file->index, 0);
        EXPECT_EQ(file->checksum, dataChecksumText(source.files.wholeBytes));
        // Stripping leaves the key out altogether instead of writing an empty value.
        EXPECT_EQ(whole.contains(QStringLiteral("assetOriginal")), !stripOriginals);
        // A document whose file was dropped has no asset key, so the copy holds no link to a file
        // it lacks.
        EXPECT_FALSE(
            lineOf(transactions, source.files.corruptDoc).contains(QStringLiteral("asset")));

        libtest::Shell shell;
        const auto reopened = shell.openReady(place);
        ASSERT_TRUE(reopened);
        auto &moc = *reopened->mainContext();
        EXPECT_EQ(liveCount(moc, DocumentSchema::entityName), 4);
        EXPECT_EQ(liveCount(moc, SourceSchema::entityName), 0);
        const auto document = vqGetRecord<DocumentSchema>(&moc, source.files.wholeDoc);
        ASSERT_TRUE(document);
        moc.performAndWait([&] {
            EXPECT_EQ(document->vqAssetData(), source.files.wholeBytes);
            if (!stripOriginals) {
                EXPECT_EQ(document->vqAssetToData(document->vqAssetOriginal(), false),
                          source.originalBytes);
            }
        });
    }
}

// The source has no password, so the encryption comes from the copy's own argument. The test reads
// the first transaction as stored, shows that it does not parse, then unlocks the storage with the
// new password and verifies it.
TEST(LibraryStrippedCopy, APasswordSealsTheCopyOfAPlainLibrary)
{
    OpenSource source;
    ASSERT_TRUE(source.library);
    const QString place = copyPlace();
    vqWriteStrippedCopy(*source.library, QUrl::fromLocalFile(place), true,
                        QStringLiteral("new secret"));
    const auto copy = storageOf(place);
    const SyncInfoFile info = copy->readStorageInfoFile();
    ASSERT_TRUE(info.encryption);
    const QString client = copy->clientIds().value(0);
    const auto raw = copy->readRaw(
        *vqNumberedFilePath(QStringLiteral("transactions"), client, 0, QStringLiteral(".dat")));
    ASSERT_TRUE(raw);
    // These bytes were read before any unlocking; if they parsed, the copy would have been written
    // in the clear.
    EXPECT_THROW(transactionParse(*raw), std::exception);
    ASSERT_TRUE(copy->tryUnlock(QStringLiteral("new secret"), *info.encryption));
    EXPECT_TRUE(verifyLibraryStorage(*copy).passed());
}

// One state object serves both halves: the first copy cannot be written and must raise an alert
// without reaching the opener, the second succeeds and must be opened and also report its two
// dropped files.
TEST(LibraryStrippedCopy, AFailedCopyIsShownNeverOpenedAndADroppedFileIsReported)
{
    OpenSource source;
    ASSERT_TRUE(source.library);
    const auto alerts = std::make_shared<AlertRecorder>();
    const auto opener = std::make_shared<OpenRecorder>();
    const AlertInstall presenter(alerts);
    testsupport::ServiceOverride<LibraryOpener> opening(libraryOpener(), opener);

    // A file where the copy's parent folder would be.
    const QString blocked
        = testenv::makeTempFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    // The temporary QFile closes at the end of the statement and leaves an empty file. No folder
    // can be made below a file, so the copy fails on its target.
    QFile(blocked).open(QIODevice::WriteOnly);
    StateCreate state;
    state.setStripHistory(true);
    // Opening is asked for on purpose: otherwise an empty opener list would prove nothing about
    // the failed copy.
    state.setOpenAfter(true);
    vqSaveCopyConfirmed(source.library, QUrl::fromLocalFile(blocked + QStringLiteral("/Copy")),
                        state);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !alerts->shown.isEmpty(); }));
    EXPECT_TRUE(alerts->shown.first().startsWith(
        vqLocalized(QStringLiteral("library.copy.stripped.error.title"))));
    EXPECT_TRUE(opener->opened.isEmpty());

    // The recorder is emptied so that the count of one further down covers the second copy alone.
    alerts->shown.clear();
    const QString place = copyPlace();
    vqSaveCopyConfirmed(source.library, QUrl::fromLocalFile(place), state);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !opener->opened.isEmpty(); }));
    // The result is not checked here because the size assertion below reports a missing alert.
    dbtest::waitOnMainThread([&] { return !alerts->shown.isEmpty(); });
    EXPECT_EQ(opener->opened, QList<QUrl> {QUrl::fromLocalFile(place)});
    ASSERT_EQ(alerts->shown.size(), 1);
    // The digit is the number of dropped files, the same 2 that vqWriteStrippedCopy returns for
    // this source.
    EXPECT_TRUE(alerts->shown.first().contains(u'2')) << alerts->shown.first().toStdString();
}

// Without setStripHistory the state asks for a full copy. The gap in the source makes the save ask
// once before it repairs, and the report comes as a separate alert, so confirmed and shown each
// end with one entry.
TEST(LibraryCopy, SavingACopyOverAGapAsksForRepairAndOpensTheRepairedCopyWithItsReport)
{
    const CopyTestLibrary source(true);
    const auto alerts = std::make_shared<AlertRecorder>();
    const auto opener = std::make_shared<OpenRecorder>();
    const AlertInstall presenter(alerts);
    testsupport::ServiceOverride<LibraryOpener> opening(libraryOpener(), opener);

    libtest::Shell shell;
    const auto library = shell.openReady(source.folder);
    ASSERT_TRUE(library);
    StateCreate state;
    state.setOpenAfter(true);
    state.setStripOriginal(true); // not read for a full copy
    // Encryption itself is not switched on in this state, so the typed text must be ignored; the
    // last check finds the copy without encryption.
    state.setPassword(QStringLiteral("typed but not asked for"));
    const QString place = copyPlace();
    vqSaveCopyConfirmed(library, QUrl::fromLocalFile(place), state);

    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !opener->opened.isEmpty(); }));
    dbtest::waitOnMainThread([&] { return !alerts->shown.isEmpty(); });
    EXPECT_EQ(alerts->confirmed.size(), 1);
    EXPECT_EQ(opener->opened, QList<QUrl> {QUrl::fromLocalFile(place)});
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown.first().contains(u'2')) << alerts->shown.first().toStdString();
    const auto copy = storageOf(place);
    EXPECT_FALSE(copy->readStorageInfoFile().encryption);
}

TEST(LibraryCopy, TheCommandsAskForAPackageOrAFolderUnderTheProposedNameOnlyWhenTheLibraryIsReady)
{
    const CopyTestLibrary source(false, QStringLiteral("Taxes"));
    const auto chooser = std::make_shared<ChooserRecorder>();
    testsupport::ServiceOverride<LibraryLocationChooser> installed(libraryLocationChooser(),
                                                                   chooser);
    libtest::Shell shell;
    const auto library = shell.open(source.folder);
    ASSERT_TRUE(library);
    // A command given too early is dropped, not kept for later: otherwise three requests instead
    // of two would be counted once the library is ready.
    library->doSaveCopyTo(); // still initializing
    EXPECT_TRUE(chooser->requests.isEmpty());

    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return library->libraryState() == LibraryState::ready; }));
    library->doSaveCopyTo();
    library->doSaveCopyToFolder();
    ASSERT_EQ(chooser->requests.size(), 2);
    // The proposed name is the library's name, a space, the localized appendix and the package
    // extension. It is the same for the package and the folder command.
    const QString name = QStringLiteral("Taxes ")
        + vqLocalized(QStringLiteral("save.copy.appendix")) + QStringLiteral(".folvara-space");
    for (int n = 0; n < 2; ++n) {
        // Request 0 comes from doSaveCopyTo and asks for a package, request 1 from
        // doSaveCopyToFolder and asks for a folder.
        EXPECT_EQ(chooser->requests.at(n).mode, StateCreateMode::duplicate);
        EXPECT_EQ(chooser->requests.at(n).isPackage, n == 0);
        EXPECT_EQ(chooser->requests.at(n).initialName, name);
        EXPECT_EQ(chooser->requests.at(n).title, vqLocalized(QStringLiteral("save.copy.title")));
    }
}
