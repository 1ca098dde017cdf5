/*
 * Takes first-generation library folders through migration and checks what the new library holds
 * once it is opened. Migration writes a new folder in which the old settings still lie in
 * Settings.plist; the opening then moves them into the settings records and deletes that file, so
 * the tests use its presence to tell which step has run. The kill test spreads this over two
 * processes that share one folder and one home, the child receiving the folder through an
 * environment variable. The last test goes through the offer shown when an old folder is opened,
 * with recorders in place of the dialog and the opener.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Create/first-generation-migration.h"
#include "Database/Create/migration-request.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Import/library-opener.h"
#include "Library/document-read-error.h"
#include "Library/library-test-support.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Document/document-error.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace libtest;

TEST(LibraryMigration, AMigratedLibraryOpensWithItsRecordsAndTakesItsOldSettingsOnce)
{
    const QString old = testenv::copyOfFixtureFolder(QStringLiteral("first-generation/library"));
    const QString folder = testenv::makeTempFolder(QStringLiteral("migrated"))
        + QStringLiteral("/Migrated.folvara-space");
    // Migration alone must leave the plist in the new folder. The assertion after it makes sure
    // that the values checked below were taken over by the opening.
    migrateLibraryToNG(QUrl::fromLocalFile(old), QUrl::fromLocalFile(folder), {});
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/Settings.plist")));

    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->libraryState(), LibraryState::ready);
    const auto settings = library->settingsShare();
    const auto local = library->settingsLocal();
    ASSERT_TRUE(settings && local);
    library->mainContext()->performAndWait([&] {
        EXPECT_TRUE(settings->sDidMigrateFromPlist());
        EXPECT_EQ(settings->sCurrency(), u"CHF");
        EXPECT_EQ(settings->vqDecodeTaxRates().size(), 2u);
        EXPECT_EQ(local->lReportTitle(), u"Expenses");
    });
    EXPECT_EQ(vqCount(*library->mainContext(), DocumentSchema::entityName.toString(), std::nullopt),
              3);
    // With the file gone, a later opening has nothing left to take over and cannot overwrite
    // settings changed since.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Settings.plist")));
}

namespace {

QString environmentValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// Run by the test below in a process of its own: opens the library and kills itself with
// SIGKILL the moment its old settings file is deleted, before anything that follows could run.
TEST(LibraryMigrationChild, DISABLED_OpensUntilTheSettingsFileGoes)
{
    const QString folder = environmentValue("FOLVARA_TEST_LIBRARY");
    // The watch is in place before the library opens; set up any later, it could miss the deletion
    // and the process would never be killed.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_DELETE), 0);
    // The thread blocks in read() while the main thread opens the library, so the kill can land in
    // the middle of the opening. It is detached and outlives this statement, which is why it holds
    // its own copy of the descriptor.
    std::thread([watch] {
        // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            // One read can return several events, each a fixed header followed by `len` bytes of
            // padded name. With a 16-byte header and "Settings.plist" padded to 16 bytes, the next
            // event starts 32 bytes on. A failed read gives -1 and skips this loop.
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event without a name has `len` 0, and its name must not be read. SIGKILL
                // cannot be handled, so no destructor, exit handler or pending save runs after it.
                if (event->len > 0 && std::strcmp(event->name, "Settings.plist") == 0)
                    ::raise(SIGKILL);
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
            if (length <= 0)
                return;
        }
    }).detach();
    // Printed only once the watch exists, and flushed because buffered output would be lost in the
    // kill.
    std::fputs("WRITER-READY\n", stdout);
    std::fflush(stdout);
    Shell shell;
    shell.openReady(folder);
    // The condition never holds; the wait just keeps the main thread serving events until the kill
    // comes.
    dbtest::waitOnMainThread([] { return false; });
}

// Once the old settings file is gone, its values are in the library for good: a process killed
// right then (no close, no later save) leaves them for the next opening.
TEST(LibraryMigration, OldSettingsSurviveAKillRightAfterTheMigration)
{
    const QString old = testenv::copyOfFixtureFolder(QStringLiteral("first-generation/library"));
    const QString folder = testenv::makeTempFolder(QStringLiteral("migrated"))
        + QStringLiteral("/Migrated.folvara-space");
    migrateLibraryToNG(QUrl::fromLocalFile(old), QUrl::fromLocalFile(folder), {});
    const QByteArray reference = QByteArrayLiteral("\x04\x0bstreamtyped reference template");
    {
        // Replaces the migrated plist with known values, so that the checks below don't depend on
        // the fixture. The block closes the file, and so writes it out, before the child starts.
        QFile plist(folder + QStringLiteral("/Settings.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plist.write(platform::dataFromPropertyList(
            QVariantMap {
                {QStringLiteral("QKDefaultCurrency"), QStringLiteral("CHF")},
                {QStringLiteral("QKPrefRatesVAT"), QVariantList {8.1, 2.6}},
                {QStringLiteral("SepaDebitorName"), QStringLiteral("Muster AG")},
                {QStringLiteral("SepaDebitorIBAN"), QStringLiteral("CH9300762011623852957")},
                {QStringLiteral("referencePattern"), reference}},
            platform::PropertyListFormat::xml));
    }

    // The child is this machine's program: the next opening finds what it kept on this disk.
    QProcess child;
    QByteArray output;
    ASSERT_TRUE(testenv::startSelfAsChild(
        child, QStringLiteral("LibraryMigrationChild.DISABLED_OpensUntilTheSettingsFileGoes"),
        {{"FOLVARA_TEST_LIBRARY", folder}, {testenv::machineHomeVariable, testenv::homeFolder()}},
        output))
        << output.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    // QProcess reports death by a signal as CrashExit, but any other crash looks the same. The
    // missing plist, checked next, shows that the child got as far as the deletion.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // killed, not ended
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/Settings.plist")));

    Shell shell;
    const auto library = shell.openReady(folder);
    ASSERT_TRUE(library);
    const auto settings = library->settingsShare();
    ASSERT_TRUE(settings);
    library->mainContext()->performAndWait([&] {
        EXPECT_TRUE(settings->sDidMigrateFromPlist());
        EXPECT_EQ(settings->sCurrency(), u"CHF");
        // The plist holds the rates as a list of numbers; decoded, they are keyed by text, so 8.1
        // is found under "8.1".
        const std::map<QString, VqTaxRate> rates = settings->vqDecodeTaxRates();
        EXPECT_EQ(rates.size(), 2u);
        EXPECT_TRUE(rates.count(QStringLiteral("8.1")));
        EXPECT_EQ(settings->sSepaDebitorName(), u"Muster AG");
        EXPECT_EQ(settings->sSepaDebitorIBAN(), u"CH9300762011623852957");
        // The raw bytes are kept as base64 text without padding: these 32 bytes encode to 44
        // characters, of which the final '=' is dropped, leaving 43.
        EXPECT_EQ(settings->sTemplateReference(),
                  QString::fromLatin1(reference.toBase64()).remove(u'='));
    });
}

namespace {

// Answers the migration offer as the test says and picks `place` in the dialog.
class MigrationRecorder : public MigrationUserInterface
{
public:
    bool confirm(const QString &message, const QString &, const QString &, const QString &) override
    {
        questions << message;
        return answer;
    }
    // Completes at once, within the call, with the preset place and default creation options, as
    // if the user had accepted the dialog unchanged.
    void chooseNewLocation(const QString &, const QString &, const QString &initialName,
                           Completion completion) override
    {
        proposedName = initialName;
        completion(place, std::make_shared<StateCreate>());
    }

    bool answer = true;
    QUrl place;
    QStringList questions;
    QString proposedName;
};

// Notes the request to open a library without opening one, so the test can compare the URL and no
// second library starts.
class OpenRecorder : public LibraryOpener
{
public:
    void openDocumentAtUrl(const QUrl &url) override { opened << url; }
    QList<QUrl> opened;
};

} // namespace

TEST(LibraryMigration, OpeningAFirstGenerationFolderOffersItsMigrationAndNeverOpensIt)
{
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "migrate" : "cancel");
        const QString old
            = testenv::copyOfFixtureFolder(QStringLiteral("first-generation/library"));
        const auto ui = std::make_shared<MigrationRecorder>();
        ui->answer = consent;
        ui->place = QUrl::fromLocalFile(testenv::makeTempFolder(QStringLiteral("new"))
                                        + QStringLiteral("/New.folvara-space"));
        const auto opener = std::make_shared<OpenRecorder>();
        // Both services are global, so they are set before the opening that uses them and cleared
        // at the end of each round.
        migrationUserInterface().set(ui);
        libraryOpener().set(opener);

        Shell shell;
        std::exception_ptr error;
        EXPECT_FALSE(shell.open(old, &error));
        // The old folder is refused whether or not the user agrees; consent only decides if a new
        // library is made.
        EXPECT_EQ(platform::documentErrorCode(error), int(DocumentReadError::Code::shouldNotOpen));
        EXPECT_EQ(ui->questions, QStringList {QStringLiteral("Migrate old library?")});
        // After consent, the request to open the new library marks the end of the migration. After
        // a cancel the condition holds at once, and the checks follow directly.
        dbtest::waitOnMainThread([&] { return !consent || !opener->opened.isEmpty(); });
        EXPECT_EQ(QFile::exists(ui->place.toLocalFile() + QStringLiteral("/info.json")), consent);
        EXPECT_EQ(opener->opened, consent ? QList<QUrl> {ui->place} : QList<QUrl> {});
        EXPECT_FALSE(QFile::exists(old + QStringLiteral("/info.json"))); // the old one untouched

        migrationUserInterface().set(nullptr);
        libraryOpener().set(nullptr);
    }
}
