/*
 * Follows the library document through its life: opening, password, startup, counting, import,
 * rebuild, close and the errors shown on the way. Tests open a folder through Shell, which records
 * alerts, password requests and window events in place of real dialogs, and they let the main
 * thread run until an expected state arrives, since much of the work is posted there. Where a
 * situation is hard to produce with files, a small subclass of the library overrides one step and
 * is handed to Shell by a factory. Several tests open the same folder twice, because what survives
 * a close, a kill or a lost local database shows in the second opening.
 */
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-operation.h"
#include "Database/Sync/sync-state-files.h"
#include "Database/Sync/transaction-file.h"
#include "Library/document-read-error.h"
#include "Library/library-errors.h"
#include "Libs/Extensions/locale-currency.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/vq-loading-status.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Store/managed-object.h"
#include "Platform/Store/store-error.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "library-edits.h"
#include "library-test-support.h"
#include "support/log-capture.h"
#include "url-recorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>

using namespace libtest;

namespace {

// Inserts a document under a uid chosen by the test and saves it through the library. A failed
// ASSERT leaves just this helper, so the calling test goes on and fails at its own checks.
void addDocument(QKFolvaraLibrary &library, const QString &uid, const QString &title)
{
    const auto moc = library.mainContext();
    ASSERT_TRUE(moc);
    moc->performAndWait([&] {
        const auto record = moc->insertNewObject(u"DocumentSchema");
        record->setValue(u"uid", uid);
        record->setValue(u"title", title);
    });
    library.saveDocument();
}

// Gives an empty string while the library has no sync manager, as before the password or after the
// close.
QString clientIdOf(const QKFolvaraLibrary &library)
{
    return library.syncManager() ? library.syncManager()->config().localClientId : QString();
}

// An unset variable reads as an empty string, so the child's comparisons simply turn out false.
QString environmentValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// The life of a library from its creation to a second machine, plain and encrypted.
TEST(LibraryDocument, OpensBecomesReadyOnceClosesAndReopensWithTheEdits)
{
    // The plain and the encrypted library go through the same three stages: first opening with an
    // edit and close, reopening on this machine, and opening in another process.
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>("secret")}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        const QString folder = makeLibraryFolder(password);
        {
            Shell shell;
            shell.ui->password = password;
            StateRecorder recorder;
            const auto library = shell.openReady(folder);
            ASSERT_TRUE(library);
            ASSERT_EQ(library->libraryState(), LibraryState::ready);
            EXPECT_EQ(shell.ui->passwordRequests, password ? 1 : 0);
            // State changes reach the recorder through the main thread, possibly after openReady
            // has returned. The wait's result is ignored because the comparison below shows what
            // is missing. Pairs hold the new state first, then the old one.
            dbtest::waitOnMainThread([&] { return !recorder.statesOf(library.get()).isEmpty(); });
            EXPECT_EQ(recorder.statesOf(library.get()),
                      (QList<QPair<LibraryState, LibraryState>> {
                          {LibraryState::ready, LibraryState::initializing}}));
            EXPECT_EQ(recorder.startupSyncs, 1);
            EXPECT_TRUE(recorder.onMainThread);
            EXPECT_TRUE(shell.windowEvents.contains("library finishLoading"));
            EXPECT_EQ(QKFolvaraLibrary::currentLibrary(), library);
            EXPECT_EQ(library->displayName(), "Office");

            addDocument(*library, QStringLiteral("doc-edited"), QStringLiteral("Edited"));
            library->close();
            // Three changes are expected by now: ready, closing and closed. mid(1) skips the
            // first, which was checked above.
            dbtest::waitOnMainThread([&] { return recorder.statesOf(library.get()).size() == 3; });
            EXPECT_EQ(recorder.statesOf(library.get()).mid(1),
                      (QList<QPair<LibraryState, LibraryState>> {
                          {LibraryState::closing, LibraryState::ready},
                          {LibraryState::closed, LibraryState::closing}}));
            // Still one: closing must not announce another startup sync.
            EXPECT_EQ(recorder.startupSyncs, 1);
            EXPECT_FALSE(QKFolvaraLibrary::currentLibrary());
            EXPECT_FALSE(library->mainContext());
            EXPECT_TRUE(shell.windowEvents.contains("library prepareClose"));
            EXPECT_TRUE(shell.controller.documents().empty());
        }
        {
            // A second shell on the same machine, so the local database written by the first
            // opening is there to be used.
            Shell shell;
            shell.ui->password = password;
            const auto library = shell.openReady(folder);
            ASSERT_TRUE(library);
            EXPECT_EQ(documentTitles(*library), QStringList({"Edited"}));
        }
        // Another machine: its own home, so its own per-machine data and device id.
        QProcess child;
        QByteArray output;
        // The flag FOLVARA_TEST_ENCRYPTED is sent separately because value_or turns a missing
        // password into an empty string, which the child could not tell from an empty password.
        ASSERT_TRUE(testenv::startSelfAsChild(child,
                                              QStringLiteral("LibraryChild.DISABLED_OpensAndLists"),
                                              {{"FOLVARA_TEST_LIBRARY", folder},
                                               {"FOLVARA_TEST_PASSWORD", password.value_or("")},
                                               {"FOLVARA_TEST_ENCRYPTED", password ? "1" : "0"}},
                                              output, "CHILD-DONE"));
        child.waitForFinished(30000);
        // The line break in the pattern makes the match exact at the end: a second title after
        // Edited would fail. REBUILT true shows that the child found no usable local database and
        // read the library's logs.
        EXPECT_TRUE(output.contains("TITLES Edited\n")) << output.toStdString();
        EXPECT_TRUE(output.contains("REBUILT true")) << output.toStdString();
    }
}

// An encrypted library makes nothing before its password; a wrong one is refused, and
// cancelling closes the library with no module left behind.
TEST(LibraryDocument, AnEncryptedLibraryWaitsForItsPassword)
{
    const QString folder = makeLibraryFolder(QStringLiteral("right"));
    Shell shell;
    shell.ui->password = QStringLiteral("wrong");
    const auto library = shell.open(folder);
    ASSERT_TRUE(library);
    // The request is made from the main thread's event loop, after open has already returned a
    // library. Reading the modules earlier would prove nothing about the wrong password.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return shell.ui->passwordRequests == 1; }));
    EXPECT_FALSE(shell.ui->passwordAccepted);
    EXPECT_TRUE(library->isWaitingForPassword());
    EXPECT_FALSE(library->syncManager());
    EXPECT_FALSE(library->mainContext());
    EXPECT_FALSE(library->importModule());

    // No waiting follows, so cancelUnlock has to finish the close before it returns, including the
    // removal from the document controller.
    library->cancelUnlock();
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
    EXPECT_FALSE(library->syncManager());
    EXPECT_FALSE(library->mainContext());
    EXPECT_TRUE(shell.controller.documents().empty());
    EXPECT_FALSE(QKFolvaraLibrary::currentLibrary());
}

// Run by the tests above in a process of its own.
TEST(LibraryChild, DISABLED_OpensAndLists)
{
    // The DISABLED_ prefix keeps this out of an ordinary run; the parent starts it by name and
    // passes its settings in environment variables. Its results go to standard output as lines
    // that the parent searches for, so their wording must match on both sides.
    Shell shell;
    if (environmentValue("FOLVARA_TEST_ENCRYPTED") == "1")
        shell.ui->password = environmentValue("FOLVARA_TEST_PASSWORD");
    // Created ahead of the opening, because the rebuild message looked for below is logged while
    // the library opens.
    LogCapture log;
    const auto library = shell.openReady(environmentValue("FOLVARA_TEST_LIBRARY"));
    ASSERT_TRUE(library);
    std::printf("REBUILT %s\n",
                log.messages(VqLogLevel_user).contains("Rebuilding sync database") ? "true"
                                                                                   : "false");
    std::printf("TITLES %s\n", qPrintable(documentTitles(*library).join(QLatin1Char(','))));
    if (environmentValue("FOLVARA_TEST_MODE") == "edit-and-hang") {
        addDocument(*library, QStringLiteral("doc-before-kill"), QStringLiteral("Before kill"));
        // The parent may kill this process at any time after the READY line, so the edit has to be
        // in the library folder first.
        library->syncManager()->waitForWrites();
        std::printf("DATA %s\nWRITER-READY\n",
                    qPrintable(localLocationFolderUrl(library->syncManager()->config().workspaceId,
                                                      *library->fileURL())
                                   .toLocalFile()));
        // Output to a pipe is buffered, and a killed process does not flush it: without this the
        // parent might never see the lines.
        std::fflush(stdout);
        // The condition never holds, so the process stays here with the library open and unclosed
        // until the parent kills it.
        dbtest::waitOnMainThread([] { return false; });
    }
    library->close();
    std::printf("CHILD-DONE\n");
    std::fflush(stdout);
}

// A process killed after its edits were written but before its close leaves a database without
// a status file; the next opening rebuilds it from the logs and finds the edits.
TEST(LibraryDocument, AProcessKilledBeforeCloseIsRebuiltFromTheLogs)
{
    const QString folder = makeLibraryFolder();
    QProcess child;
    QByteArray output;
    ASSERT_TRUE(testenv::startSelfAsChild(
        child, QStringLiteral("LibraryChild.DISABLED_OpensAndLists"),
        {{"FOLVARA_TEST_LIBRARY", folder}, {"FOLVARA_TEST_MODE", "edit-and-hang"}}, output));
    // kill gives the child no chance to run its closing code, which is what leaves the status file
    // unwritten.
    child.kill();
    child.waitForFinished(30000);
    const int dataAt = output.indexOf("DATA ");
    ASSERT_GE(dataAt, 0);
    // Skips the five characters of the marker and reads up to the line break. For "DATA /x" at
    // position 0 the break is at 7, so 7 - 0 - 5 = 2 characters are taken, "/x".
    const QString childData
        = QString::fromLocal8Bit(output.mid(dataAt + 5, output.indexOf('\n', dataAt) - dataAt - 5));

    // This process becomes that machine: the same per-machine folder of the library.
    const SyncInfoFile info = *readInfoFile(QUrl::fromLocalFile(folder));
    const QString ownData
        = localLocationFolderUrl(info.workspaceId, QUrl::fromLocalFile(folder)).toLocalFile();
    // QFile::copy does not overwrite, so a file already present in this folder would fail the
    // assertion.
    QDir().mkpath(ownData);
    for (const QString &name : QDir(childData).entryList(QDir::Files))
        ASSERT_TRUE(
            QFile::copy(childData + QLatin1Char('/') + name, ownData + QLatin1Char('/') + name));
    // Checks the starting point before the opening: a database without its status file is the pair
    // that makes the library rebuild.
    EXPECT_FALSE(QFile::exists(ownData + QLatin1Char('/') + syncStatusFileName()));
    EXPECT_TRUE(QFile::exists(ownData + QLatin1Char('/') + syncDatabaseFileName()));

    Shell shell;
    LogCapture log;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_TRUE(
        log.messages(VqLogLevel_info)
            .contains("status file missing but database exists - removing database to rebuild"));
    EXPECT_EQ(documentTitles(*library), QStringList({"Before kill"}));
}

// Edits saved just before the close are collected, written and counted in the status before
// the library lets go of its sync engine.
TEST(LibraryDocument, ClosingWithPendingWritesLosesNone)
{
    const QString folder = makeLibraryFolder();
    QStringList expected;
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        // saveDocument runs for n = 0, 5, 10 and 15, so the edits 16 to 19 have no save after them
        // and depend on the close.
        for (int n = 0; n < 20; ++n) {
            // Two digits with a leading zero keep text order equal to insertion order: "Pending
            // 02" sorts before "Pending 10". The list of expected titles relies on it.
            const QString title = QStringLiteral("Pending %1").arg(n, 2, 10, QLatin1Char('0'));
            expected.append(title);
            const auto moc = library->mainContext();
            moc->performAndWait([&] {
                const auto record = moc->insertNewObject(u"DocumentSchema");
                record->setValue(u"uid", QStringLiteral("pending-%1").arg(n));
                record->setValue(u"title", title);
            });
            // Every fifth edit is saved at once; the rest only by the close.
            if (n % 5 == 0)
                library->saveDocument();
        }
        // There is deliberately no waitForWrites before this: the close itself must save the open
        // edits and let the queued writes finish.
        library->close();
    }
    // Opened from the logs alone: the local data of the location is gone.
    forgetLocalData(folder);
    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_EQ(documentTitles(*library), expected);
}

// doSyncFull closes the library and leaves the folder to reopen in reopenLibraryAt. The document
// written under the first client id must still be found after the rebuild, when the library works
// under another one.
TEST(LibraryDocument, AFullRebuildReopensUnderANewClientId)
{
    const QString folder = makeLibraryFolder();
    Shell shell;
    QString firstClient;
    {
        // The block limits how long the library is held. A reference kept beyond it would keep the
        // old object alive, and the request to reopen would not come.
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addDocument(*library, QStringLiteral("doc-1"), QStringLiteral("Kept"));
        firstClient = clientIdOf(*library);
        library->doSyncFull();
        EXPECT_EQ(library->libraryState(), LibraryState::closed);
        EXPECT_EQ(library->reopenLibraryAt(), QUrl::fromLocalFile(folder));
    }
    // The reopening follows once the old object is gone.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !shell.ui->opened.isEmpty(); }));
    EXPECT_EQ(shell.ui->opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));
    LogCapture log;
    // The shell's interface just records the url it was asked to open, so the test does the
    // opening itself with that url.
    const auto reopened = shell.openReady(shell.ui->opened.first().toLocalFile());
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(log.messages(VqLogLevel_user).contains("Rebuilding sync database"));
    EXPECT_NE(clientIdOf(*reopened), firstClient);
    EXPECT_EQ(documentTitles(*reopened), QStringList({"Kept"}));
}

// The checks of the first reading step, in their order, each with its own error.
TEST(LibraryOpening, RefusesWhatIsNoUsableLibraryWithItsError)
{
    // One way to spoil a fresh library folder and the error it should lead to. Without a code, the
    // opening must fail with some exception other than DocumentReadError.
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder)> damage;
        std::optional<DocumentReadError::Code> code; // none: the storage's own error
    };
    const auto editInfo = [](const QString &folder, const QByteArray &from, const QByteArray &to) {
        QFile file(folder + QStringLiteral("/info.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Makes sure the text to replace is there. If the info file were written differently, the
        // replacement would do nothing and the case would run on an undamaged library.
        ASSERT_TRUE(text.contains(from));
        text.replace(from, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const Case cases[] = {
        {"first generation",
         [](const QString &folder) {
             // An empty Database.sqlite is enough here, since the test relies on its presence and
             // not its content. The next case removes the info file alone and expects a different
             // kind of error, so the old layout must be recognized before the missing info file is
             // reported.
             QFile::remove(folder + QStringLiteral("/info.json"));
             QFile file(folder + QStringLiteral("/Database.sqlite"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         DocumentReadError::Code::shouldNotOpen},
        {"no info file",
         [](const QString &folder) { QFile::remove(folder + QStringLiteral("/info.json")); },
         std::nullopt},
        {"other workspace type",
         [&](const QString &folder) { editInfo(folder, "\"folvara2\"", "\"folvara1\""); },
         DocumentReadError::Code::invalidFormat},
        {"newer version",
         [&](const QString &folder) {
             // The pattern must match the written JSON down to the spaces around the colon.
             // Version 6 is one above the 5 that a new library gets, the smallest step that has to
             // be refused.
             editInfo(folder, "\"apiVersion\" : 5", "\"apiVersion\" : 6");
         },
         DocumentReadError::Code::newerVersionRequired},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = makeLibraryFolder();
        c.damage(folder);
        Shell shell;
        std::exception_ptr error;
        EXPECT_FALSE(shell.open(folder, &error));
        ASSERT_TRUE(error);
        // An exception_ptr can be examined only by throwing it again. The handler for
        // DocumentReadError stands first so that the general one receives just the remaining
        // errors.
        try {
            std::rethrow_exception(error);
        } catch (const DocumentReadError &readError) {
            ASSERT_TRUE(c.code);
            EXPECT_EQ(readError.readErrorCode(), *c.code);
        } catch (const std::exception &) {
            EXPECT_FALSE(c.code);
        }
        // A refused library must not stay behind in the list of open documents.
        EXPECT_TRUE(shell.controller.documents().empty());
    }
}

// Fixes the numbers that end up in the error details and the texts users read. A format error
// explains itself but offers no suggestion, while the error after a failed repair borrows the
// suggestion of the ordinary database error.
TEST(LibraryOpening, ErrorTextsFollowTheirCase)
{
    const DocumentReadError invalid(DocumentReadError::Code::invalidFormat);
    EXPECT_EQ(invalid.code(), 1);
    EXPECT_TRUE(invalid.recoverySuggestion().isEmpty());
    EXPECT_FALSE(invalid.failureReason().isEmpty());
    const DocumentReadError noRepair(DocumentReadError::Code::internalDatabaseNoRepair);
    EXPECT_EQ(noRepair.recoverySuggestion(),
              DocumentReadError(DocumentReadError::Code::internalDatabase).recoverySuggestion());
    EXPECT_EQ(noRepair.code(), 4);
}

namespace {

// A library whose local database stays damaged however often it is rebuilt.
class DamagedStoreLibrary : public QKFolvaraLibrary
{
public:
    // Counts the attempts, so the test can tell one repair from none or from endless ones.
    int opens = 0;

protected:
    // Throwing here, and not spoiling the file, matters: a spoiled file is replaced by the rebuild
    // and the second attempt would succeed.
    std::shared_ptr<platform::ManagedObjectContext> openDatabase(const QUrl &) override
    {
        ++opens;
        throw platform::StoreError(platform::StoreError::Code::problemsWithStore,
                                   QStringLiteral("file is not a database"));
    }
};

} // namespace

// The first half damages the real file and expects a silent repair that keeps the document,
// because the library's logs still hold it. The second half uses DamagedStoreLibrary, where the
// repair cannot help, and expects an alert and a closed library.
TEST(LibraryOpening, ADamagedDatabaseIsRepairedOnceThenRefused)
{
    const QString folder = makeLibraryFolder();
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        addDocument(*library, QStringLiteral("doc-1"), QStringLiteral("Survivor"));
        library->close();
    }
    // The local database file overwritten with bytes that are no database.
    const SyncInfoFile info = *readInfoFile(QUrl::fromLocalFile(folder));
    QFile database(localDatabaseUrl(info.workspaceId, QUrl::fromLocalFile(folder)).toLocalFile());
    ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write(QByteArray(8192, 'x'));
    // Closed at once so that the buffered bytes are on disk before the library opens the same
    // file.
    database.close();
    {
        Shell shell;
        LogCapture log;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        EXPECT_EQ(library->libraryState(), LibraryState::ready);
        EXPECT_TRUE(log.messages(VqLogLevel_info)
                        .contains("Problem with existing database, fresh full sync."));
        EXPECT_EQ(documentTitles(*library), QStringList({"Survivor"}));
        EXPECT_TRUE(shell.ui->alerts.isEmpty());
    }
    {
        std::shared_ptr<DamagedStoreLibrary> damaged;
        // The factory stores the object as well as returning it, so the test can reach the
        // subclass's counter. The pointer is declared before the shell, as the lambda refers to
        // it.
        Shell shell([&] { return damaged = std::make_shared<DamagedStoreLibrary>(); });
        StateRecorder recorder;
        ASSERT_TRUE(shell.open(folder));
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !shell.ui->alerts.isEmpty(); }));
        // One attempt on the existing database and one after the rebuild; a third would mean that
        // the repair repeats itself.
        EXPECT_EQ(damaged->opens, 2);
        EXPECT_EQ(damaged->libraryState(), LibraryState::closed);
        // The alert must carry the no-repair variant, not the store error that caused it.
        EXPECT_EQ(shell.ui->alerts.first().message,
                  vqErrorAlertMessage(std::make_exception_ptr(
                      DocumentReadError(DocumentReadError::Code::internalDatabaseNoRepair))));
        EXPECT_TRUE(shell.controller.documents().empty());
        EXPECT_FALSE(QKFolvaraLibrary::currentLibrary());
    }
}

namespace {

// A library whose first sync waits for cloud files, so it stays initializing.
class CloudWaitingLibrary : public QKFolvaraLibrary
{
public:
    // Answers true for good, so the startup cannot get past this point, and the override below
    // counts the dialog instead of showing it.
    bool needsCloudDownload() const override { return true; }
    void showCloudDownloadDialog() override { ++downloadDialogs; }
    // Atomic, so the count can be raised on one thread while the test polls it from another.
    std::atomic<int> downloadDialogs {0};
};

// A library whose files the cloud drive has not all delivered.
class CloudPendingLibrary : public QKFolvaraLibrary
{
public:
    // Unlike CloudWaitingLibrary this leaves the dialog method alone, so the request goes on to
    // the shell's interface.
    bool needsCloudDownload() const override { return true; }
};

// A library whose records yield no settings record.
class NoSettingsLibrary : public QKFolvaraLibrary
{
public:
    std::shared_ptr<SettingsSchema> settingsShare() const override { return nullptr; }
};

} // namespace

// Settings made too early would compete with those that the library's own files may still deliver.
// The library is held before its first sync, where the context exists already but no settings
// record may.
TEST(LibraryStartup, SettingsAreNeverMadeBeforeTheFirstRoundReadTheLibrarysOwn)
{
    const QString folder = makeLibraryFolder();
    std::shared_ptr<CloudWaitingLibrary> library;
    Shell shell([&] { return library = std::make_shared<CloudWaitingLibrary>(); });
    ASSERT_TRUE(shell.open(folder));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return library->downloadDialogs.load() == 1; }));
    EXPECT_EQ(library->libraryState(), LibraryState::initializing);
    ASSERT_TRUE(library->mainContext());
    EXPECT_FALSE(library->settingsShare());
    EXPECT_FALSE(library->settingsLocal());
    // Counted after the two getters were called, so this also proves that asking for the settings
    // does not create them.
    EXPECT_EQ(vqCount(*library->mainContext(), QStringLiteral("SettingsSchema"), std::nullopt), 0);
    EXPECT_EQ(vqCount(*library->mainContext(), QStringLiteral("LocalSchema"), std::nullopt), 0);
}

// The interface reports that it cannot show the download. As the library could then never become
// ready, it has to close and say so once, not stay initializing without a window.
TEST(LibraryStartup, ADownloadWithoutAWindowToShowItInClosesTheLibraryWithAnError)
{
    std::shared_ptr<CloudPendingLibrary> library;
    Shell shell([&] { return library = std::make_shared<CloudPendingLibrary>(); });
    shell.ui->showsDownload = false;
    ASSERT_TRUE(shell.open(makeLibraryFolder()));
    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return library->libraryState() == LibraryState::closed; }));
    EXPECT_EQ(shell.ui->downloadRequests, 1);
    EXPECT_EQ(shell.ui->alerts.size(), 1);
    EXPECT_TRUE(shell.controller.documents().empty());
}

// The settings supply the currency during startup. When there are none, the library logs a
// warning, falls back on the currency of the system locale and still reaches ready with one
// startup sync and a finished window.
TEST(LibraryStartup, ALibraryWithoutSettingsStillFinishesLoading)
{
    const QString folder = makeLibraryFolder();
    std::shared_ptr<NoSettingsLibrary> library;
    Shell shell([&] { return library = std::make_shared<NoSettingsLibrary>(); });
    StateRecorder recorder;
    LogCapture log;
    ASSERT_TRUE(shell.openReady(folder));
    EXPECT_EQ(library->libraryState(), LibraryState::ready);
    EXPECT_EQ(recorder.startupSyncs, 1);
    EXPECT_TRUE(shell.windowEvents.contains("library finishLoading"));
    EXPECT_TRUE(
        log.messages(VqLogLevel_warning)
            .contains("Settings unavailable during initial setup, using system default currency"));
    EXPECT_EQ(library->currency(), vqLocaleCurrencyCode());
}

TEST(LibraryStartup, RepairsBusyDocumentsCountsAndRunsFourImportsAtOnce)
{
    const QString folder = makeLibraryFolder();
    {
        Shell shell;
        const auto library = shell.openReady(folder);
        ASSERT_TRUE(library);
        const auto moc = library->mainContext();
        // Two busy documents, one deleted, one archived and one plain, so the repair and the count
        // each have records to include and to leave out.
        const struct
        {
            const char *uid;
            bool busy, deleted, archived;
        } documents[] = {{"a", true, false, false},
                         {"b", true, false, false},
                         {"c", false, true, false},
                         {"d", false, false, true},
                         {"e", false, false, false}};
        moc->performAndWait([&] {
            for (const auto &d : documents) {
                const auto record = moc->insertNewObject(u"DocumentSchema");
                record->setValue(u"uid", QString::fromLatin1(d.uid));
                record->setValue(u"busy", d.busy);
                record->setValue(u"deleted_", d.deleted);
                record->setValue(u"archived", d.archived);
            }
        });
        // The records were not saved explicitly; the close stores them, and the next opening finds
        // the busy flags still set.
        library->close();
    }
    Shell shell;
    LogCapture log;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    EXPECT_TRUE(
        log.messages(VqLogLevel_info).contains("#startup Fixing 2 documents stuck in busy state"));
    EXPECT_EQ(vqCount(*library->mainContext(), QStringLiteral("DocumentSchema"),
                      platform::Predicate::fromFormat(u"busy == TRUE", {})),
              0);
    // The count leaves out the deleted c and the archived d: 5 - 2 = 3, made up of a, b and e.
    EXPECT_EQ(library->count(), 3);

    platform::OperationQueue *imports = library->importQueue();
    ASSERT_TRUE(imports);
    EXPECT_FALSE(imports->isSuspended());
    std::atomic<int> running {0};
    std::atomic<int> most {0};
    std::atomic<bool> release {false};
    for (int n = 0; n < 8; ++n) {
        imports->addOperation([&] {
            const int now = ++running;
            int seen = most.load();
            // Raises the recorded maximum without a lock. When another thread changes most in
            // between, the exchange fails and loads the new value into seen, so the loop ends once
            // this thread has stored its number or a higher one is there.
            while (now > seen && !most.compare_exchange_weak(seen, now)) { }
            // Each operation stays in place until four were running together, so the overlap does
            // not depend on timing. Once the maximum is 4, the remaining operations pass straight
            // through.
            while (!release.load() && most.load() < 4)
                std::this_thread::yield();
            --running;
        });
    }
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return most.load() >= 4; }));
    release = true;
    imports->waitUntilAllOperationsAreFinished();
    // Exactly four: fewer would have stopped at the wait above, and with eight operations queued a
    // wider limit could show up as a larger maximum.
    EXPECT_EQ(most.load(), 4);
}

// The overlay text follows the steps of the opening, and the count of the first sync starts
// from zero and counts what the library's logs hold.
// The count of live documents reads every document: a batch of saves (an import) counts at
// its start and after its last save, not once per save.
TEST(LibraryCount, ABurstOfSavesCountsAtItsStartAndAfterItsLastSave)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    auto &centre = platform::NotificationCenter::defaultCenter();
    int requests = 0;
    int changes = 0;
    // Requests are taken from any sender, changes from this library alone.
    const auto requested
        = centre.addObserver(NotificationName::vqShouldCheckDocumentCount, nullptr, {},
                             [&](const platform::Notification &) { ++requests; });
    const auto changed
        = centre.addObserver(NotificationName::vqDidChangeDocumentCount, library.get(), {},
                             [&](const platform::Notification &) { ++changes; });
    constexpr int saves = 10;
    const auto moc = library->mainContext();
    for (int n = 1; n <= saves; ++n) {
        moc->insertNewObject(u"DocumentSchema")->setValue(u"uid", vqUUID());
        moc->save();
        // Waiting for each request spreads the saves over several turns of the event loop.
        // Otherwise they might be merged before the library's own throttling had anything to do.
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return requests == n; }));
        QCoreApplication::processEvents(); // the library's own delivery of the request
    }
    // With 10 saves between one and four changes are allowed: at least the count at the start, but
    // fewer than half the number of saves.
    EXPECT_GE(changes, 1);
    EXPECT_LT(changes, saves / 2);
    // The closing count comes some time after the last save, so it is waited for; it must include
    // the tenth document.
    EXPECT_TRUE(dbtest::waitOnMainThread([&] { return library->count() == saves; }));
    // Both observers refer to local counters, so they have to go before the test returns.
    centre.removeObserver(requested);
    centre.removeObserver(changed);
}

TEST(LibraryStartup, TheLoadingStatusFollowsTheOpeningAndCountsTheFirstSync)
{
    const QString folder = makeLibraryFolder();
    VqStorageSystem other(QUrl::fromLocalFile(folder));
    other.setFileExtension(VqStorage::defaultFileExtension.toString());
    // Transactions form a chain. The first one names the checksum of info.json as its predecessor,
    // and each later one the checksum of the file before it.
    std::optional<QString> previous = other.checksum({QStringLiteral("info.json")});
    for (qint64 index = 0; index < 3; ++index) {
        const QVariantList lines {QVariantMap {{"_id", QStringLiteral("doc-%1").arg(index)},
                                               {"_type", "doc"},
                                               {"_v", 1},
                                               {"title", QStringLiteral("Remote %1").arg(index)}}};
        const auto path
            = *vqNumberedFilePath(QStringLiteral("transactions"), QStringLiteral("otherclient"),
                                  index, other.fileExtension());
        other.write(transactionData(lines, 1'700'000'000, previous, std::nullopt), path);
        // Taken from the file as stored, after the write, because that is what the next
        // transaction has to refer to.
        previous = other.checksum(path);
    }
    VqLoadingStatus &loading = VqLoadingStatus::shared();
    // A count left from before must not show in this opening.
    loading.incrementTransactionCount();
    QStringList messages;
    const auto connection = QObject::connect(&loading, &VqLoadingStatus::messageChanged,
                                             [&](const QString &text) { messages.append(text); });
    Shell shell;
    const auto library = shell.openReady(folder);
    // The status object is shared by the whole process and would otherwise go on calling a lambda
    // whose list is gone.
    QObject::disconnect(connection);
    ASSERT_TRUE(library);
    QStringList expected;
    for (const char *key : {"overlay.loading.sync", "overlay.loading.database",
                            "overlay.loading.modules", "overlay.loading"})
        expected.append(vqLocalized(QString::fromLatin1(key)));
    // The first four messages must come in this order; whatever follows them is left open.
    EXPECT_EQ(messages.mid(0, 4), expected);
    // Three transactions were written, so the result is 3. If the leftover increment had not been
    // cleared, it would be 4.
    EXPECT_EQ(loading.transactionCount(), 3);
    EXPECT_EQ(documentTitles(*library), QStringList({"Remote 0", "Remote 1", "Remote 2"}));
}

TEST(LibraryClose, CloseIsHarmlessTwiceAndClearsOnlyItsOwnCurrentReference)
{
    Shell shell;
    const auto first = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(first);
    first->close();
    const auto second = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(second);
    StateRecorder recorder;
    LogCapture log;
    // A late second close of the first library leaves the second one current.
    first->close();
    EXPECT_EQ(QKFolvaraLibrary::currentLibrary(), second);
    EXPECT_EQ(first->libraryState(), LibraryState::closed);
    dbtest::waitOnMainThread([&] { return recorder.statesOf(first.get()).size() == 2; });
    EXPECT_EQ(recorder.statesOf(first.get()).size(), 2);
    // The closed library's user log no longer receives messages.
    const qsizetype before = first->userLog().entries().size();
    vqLog().user(QStringLiteral("after close"));
    // The second library's log receiving the message is the sign that delivery has happened.
    // Without that wait, an unchanged first log might just mean that the message was still under
    // way.
    dbtest::waitOnMainThread([&] {
        return !second->userLog().entries().isEmpty()
            && second->userLog().entries().constLast().message == QStringLiteral("after close");
    });
    EXPECT_EQ(second->userLog().entries().constLast().message, QStringLiteral("after close"));
    EXPECT_EQ(first->userLog().entries().size(), before);
}

TEST(LibraryClose, TheContactListIsMadeOnceAndStopsWithTheClose)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    platform::ManagedObjectContext &moc = *library->mainContext();
    // Zeta goes in first, and uppercase letters also sort before lowercase ones by code, so
    // neither insertion order nor plain comparison would give the expected alpha, Zeta.
    vqInsertRecord<ContactSchema>(moc, std::nullopt, QStringLiteral("Zeta"));
    vqInsertRecord<ContactSchema>(moc, std::nullopt, QStringLiteral("alpha"));
    vqInsertRecord<ContactSchema>(moc, std::nullopt, QStringLiteral("Archived"))->setArchived(true);
    vqSaveAndHandleError(moc);

    VqSafeArrayController *senders = library->sendersArrayController();
    ASSERT_TRUE(senders);
    // A second call must return the same controller, so that its users share one list.
    EXPECT_EQ(library->sendersArrayController(), senders);
    QStringList titles;
    for (const auto &contact : senders->arrangedObjects())
        titles.append(contact->value(QStringLiteral("title")).toString());
    // Live contacts by title whatever their case; archived ones are not offered.
    EXPECT_EQ(titles, (QStringList {QStringLiteral("alpha"), QStringLiteral("Zeta")}));

    library->close();
    // Whoever still holds the earlier pointer can see that the list has stopped, while new callers
    // get null and do not make a fresh one.
    EXPECT_TRUE(senders->isInvalidated());
    EXPECT_EQ(library->sendersArrayController(), nullptr);
    EXPECT_EQ(library->categoriesArrayController(), nullptr);
}

TEST(LibraryClose, TheWindowStaysOpenWhileImportsAreQueued)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->windowShouldClose());
    std::atomic<bool> release {false};
    // The operation spins until released, so the queue is certain to be busy at the next check.
    library->importQueue()->addOperation([&] {
        while (!release.load())
            std::this_thread::yield();
    });
    EXPECT_FALSE(library->windowShouldClose());
    // Set before the wait below, which would never end while the operation is still spinning.
    release = true;
    library->importQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(library->windowShouldClose());
}

// An import that ignores its cancellation holds the close for about the import bound only.
TEST(LibraryClose, ASlowCancelledImportDoesNotHoldTheCloseLong)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    // Shortens the bound on waiting for imports to 200 ms, far below the three seconds for which
    // the import holds out.
    library->setCloseWaits({std::chrono::milliseconds(200)});
    std::atomic<bool> release {false};
    std::atomic<bool> started {false};
    library->importQueue()->addOperation([&] {
        started = true;
        while (!release.load())
            std::this_thread::yield();
    });
    // The import must be running before the close: one still queued could be cancelled without
    // ever starting, and there would be nothing to wait for.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return started.load(); }));
    QElapsedTimer timer;
    timer.start();
    // A separate thread ends the import, because this one is inside close. It also guarantees that
    // the import ends at all.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        release = true;
    });
    library->close();
    // Read before the join, which takes the rest of the three seconds. A close that waited for the
    // import would need about 3000 ms and miss the limit of 2500.
    const qint64 closeTook = timer.elapsed();
    releaser.join();
    EXPECT_LT(closeTook, 2500);
    EXPECT_EQ(library->libraryState(), LibraryState::closed);
}

TEST(LibraryErrors, TheSupportLinkCarriesTheWholeDetails)
{
    // The second text holds characters with a meaning in a url: an unescaped & would start another
    // query item, # would begin the fragment, and + or %20 could come back as a space. The single
    // query item and the equal text show that they were escaped.
    for (const QString &details :
         {QStringLiteral("Domain: Folvara, Code: 3\nplain"),
          QStringLiteral("Domain: x, Code: 1\na&b=c+d#e %20 ?f"), QStringLiteral("ümlaut/ä")}) {
        const QUrl url = vqSupportPageUrl(details);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.path(), "/support");
        EXPECT_EQ(QUrlQuery(url).queryItemValue("error", QUrl::FullyDecoded), details);
        EXPECT_EQ(QUrlQuery(url).queryItems().size(), 1);
    }
}

TEST(LibraryErrors, AnErrorFromAnyThreadIsShownOnceAndItsButtonsOpenTheirPages)
{
    const auto error
        = std::make_exception_ptr(DocumentReadError(DocumentReadError::Code::newerVersionRequired));
    const DocumentReadError expected(DocumentReadError::Code::newerVersionRequired);
    // The details are the domain and numeric code on one line, then the message. The support page
    // receives exactly this text in its query.
    const QString details
        = "Domain: Folvara.DocumentReadError, Code: 2\n" + QString::fromUtf8(expected.what());
    EXPECT_EQ(vqErrorDetails(error), details);
    // The buttons in order: OK, help, support.
    const struct
    {
        int answer;
        QString path; // empty: nothing opened
    } cases[] = {{0, {}}, {1, "/help"}, {2, "/support"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        Shell shell;
        UrlRecorder desktop;
        shell.ui->answer = c.answer;
        // The main thread sits in join and handles no events, so vqPresentError has to return
        // without waiting for the alert. The alert appears in the wait that follows.
        std::thread([&] { vqPresentError(error); }).join();
        ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !shell.ui->alerts.isEmpty(); }));
        // Gives a second alert or a late page opening the chance to arrive before both are
        // counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(shell.ui->alerts.size(), 1);
        const auto &alert = shell.ui->alerts.first();
        EXPECT_EQ(alert.message,
                  QString::fromUtf8(expected.what()) + "\n\n" + expected.recoverySuggestion());
        EXPECT_EQ(alert.buttons.size(), 3);
        if (c.path.isEmpty()) {
            EXPECT_TRUE(desktop.opened.isEmpty());
            continue;
        }
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(desktop.opened.first().path(), c.path);
        if (c.answer == 2) {
            EXPECT_EQ(QUrlQuery(desktop.opened.first()).queryItemValue("error", QUrl::FullyDecoded),
                      details);
        }
    }
}

TEST(LibraryWindows, TheWindowKindFollowsTheDefaultAndBothArePreparedForTheClose)
{
    for (const bool webApp : {false, true}) {
        SCOPED_TRACE(webApp ? "web app" : "classic");
        // The setting is read from the standard defaults, so it has to be in place before the
        // library makes its window.
        platform::UserDefaults::standard().set(DefaultsKey::replaceClassic, webApp);
        Shell shell;
        const auto library = shell.openReady(makeLibraryFolder());
        ASSERT_TRUE(library);
        library->close();
        const QString kind = webApp ? QStringLiteral("vue") : QStringLiteral("library");
        // The whole list is compared, which fixes the order as well: loading ends, the window is
        // prepared for the close and is closed last. The prefix tells which kind of window
        // reported.
        EXPECT_EQ(
            shell.windowEvents,
            QStringList({kind + " finishLoading", kind + " prepareClose", kind + " closeWindow"}));
    }
    // The standard defaults are shared by the process, and a value left here would change the
    // window kind in later tests.
    platform::UserDefaults::standard().removeObject(DefaultsKey::replaceClassic);
}

// The information is one "name = value" pair per line. A new library has no entries and no
// password, which gives the 0 in the first line and plain in the last; the lines between are
// looked up without regard to their position.
TEST(LibraryErrors, TheLibraryInformationNamesWhatItCanRead)
{
    Shell shell;
    const auto library = shell.openReady(makeLibraryFolder());
    ASSERT_TRUE(library);
    const QStringList lines = library->libraryInfo().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), "dbEntriesCount = 0");
    EXPECT_TRUE(lines.contains("fsPackage = true"));
    EXPECT_TRUE(lines.contains("infoApiVersion = 5"));
    EXPECT_EQ(lines.last(), "infoEnc = plain");
}

TEST(LibraryDocument, SearchChangesWithinAMomentPostOnceAndObjectsAreNumbered)
{
    // Neither object is opened: number, uid and search text work without a folder. No other
    // library may be made between the two, or the difference in their numbers would exceed 1.
    const auto first = std::make_shared<QKFolvaraLibrary>();
    const auto second = std::make_shared<QKFolvaraLibrary>();
    EXPECT_EQ(second->libInstanceCount(), first->libInstanceCount() + 1);
    EXPECT_EQ(first->uid().size(), 6);
    EXPECT_NE(first->uid(), second->uid());

    int posts = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationName::vqDidChangeSearchString, nullptr, {},
        [&](const platform::Notification &) { ++posts; });
    // Runs the main thread for a little over 300 ms, long enough for a delayed post to arrive, or
    // to show that none comes.
    const auto settle = [&] {
        QElapsedTimer timer;
        timer.start();
        dbtest::waitOnMainThread([&] { return timer.elapsed() > 300; });
    };
    // Three changes in quick succession, as in typing, must end in one notification.
    for (const char *text : {"in", "inv", "invoice"})
        first->setSearchString(QString::fromLatin1(text));
    settle();
    EXPECT_EQ(posts, 1);
    // Setting the text that is already there must not notify again, so the count stays at 1.
    first->setSearchString(QStringLiteral("invoice"));
    settle();
    EXPECT_EQ(posts, 1);
    // Clearing with a null string counts as a change. It is read back as an empty string that is
    // not null, so callers need not handle the two cases separately.
    first->setSearchString(QString());
    settle();
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(first->searchString().isEmpty());
    EXPECT_FALSE(first->searchString().isNull());
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}
