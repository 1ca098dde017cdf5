#include "Database/CoreData/context-helpers.h"
#include "Database/Create/first-generation-migration.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"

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
