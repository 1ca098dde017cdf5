#include "Database/CoreData/context-helpers.h"
#include "Database/Create/first-generation-migration.h"
#include "Database/Create/library-opener.h"
#include "Database/Create/migration-request.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/document-read-error.h"
#include "Library/library-test-support.h"
#include "Platform/Document/document-error.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace libtest;

TEST(LibraryMigration, AMigratedLibraryOpensWithItsRecordsAndTakesItsOldSettingsOnce)
{
    const QString old = testenv::copyOfFixtureFolder(QStringLiteral("first-generation/library"));
    const QString folder = testenv::makeTempFolder(QStringLiteral("migrated"))
        + QStringLiteral("/Migrated.folvara-space");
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
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Settings.plist")));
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
        migrationUserInterface().set(ui);
        libraryOpener().set(opener);

        Shell shell;
        std::exception_ptr error;
        EXPECT_FALSE(shell.open(old, &error));
        EXPECT_EQ(platform::documentErrorCode(error), int(DocumentReadError::Code::shouldNotOpen));
        EXPECT_EQ(ui->questions, QStringList {QStringLiteral("Migrate old library?")});
        dbtest::waitOnMainThread([&] { return !consent || !opener->opened.isEmpty(); });
        EXPECT_EQ(QFile::exists(ui->place.toLocalFile() + QStringLiteral("/info.json")), consent);
        EXPECT_EQ(opener->opened, consent ? QList<QUrl> {ui->place} : QList<QUrl> {});
        EXPECT_FALSE(QFile::exists(old + QStringLiteral("/info.json"))); // the old one untouched

        migrationUserInterface().set(nullptr);
        libraryOpener().set(nullptr);
    }
}
