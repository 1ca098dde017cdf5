/*
 * Checks how vqMigrateSettingsFromPlist moves the values of a library folder's "Settings.plist"
 * into a settings record and a local record. The fixture inserts both records into a test database
 * and makes a temporary folder; the tests write a plist there, call migrate() and read the records
 * back. The user defaults of the process are a second source for some values, so they are state
 * that tests share and the fixture clears. The result of migrate() tells whether a migration ran,
 * not whether its values were saved: that shows in whether the plist is still there.
 */
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/settings-migration.h"
#include "Libs/Extensions/read-only.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/library-database.h"
#include "support/locale-scope.h"
#include "support/test-environment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class SettingsMigration : public ::testing::Test
{
protected:
    SettingsMigration()
    {
        // Inserted under the singleton uid because the last test looks the record up by that uid
        // after reopening the database.
        settings = std::dynamic_pointer_cast<SettingsSchema>(db.insert(
            SettingsSchema::entityName.toString(), SettingsSchema::singletonUid.toString()));
        local = std::dynamic_pointer_cast<LocalSchema>(
            db.insert(LocalSchema::entityName.toString(), QStringLiteral("local-1")));
    }
    ~SettingsMigration() override
    {
        // User defaults belong to the process and outlive the fixture. Without this, the values
        // set by the first test would flow into the migrations of later tests.
        for (const char *key : {"showSender", "ShowArchived", "ExportCSV", "ExportPDFMode"})
            platform::UserDefaults::standard().removeObject(QString::fromLatin1(key));
    }

    // Replaces an earlier plist, since opening with WriteOnly truncates the file. A failed
    // ASSERT_TRUE leaves only this helper, and the calling test goes on. The file is closed when
    // `file` goes out of scope, so the content is complete before migrate() reads it.
    void writePlist(const QVariantMap &values)
    {
        QFile file(plistPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::dataFromPropertyList(values, platform::PropertyListFormat::xml));
    }
    QString plistPath() const { return folder + QStringLiteral("/Settings.plist"); }
    bool migrate()
    {
        return vqMigrateSettingsFromPlist(settings.get(), local.get(), QUrl::fromLocalFile(folder));
    }

    // Declared before the records, so it is destroyed after the fixture has let go of its pointers
    // to them.
    dbtest::LibraryDatabase db;
    std::shared_ptr<SettingsSchema> settings;
    std::shared_ptr<LocalSchema> local;
    QString folder = testenv::makeTempFolder(QStringLiteral("library"));
};

// A missing or unreadable JSON value gives an empty map, so a non-empty result proves that the
// record holds a JSON object with at least one rate.
QVariantMap taxRatesObject(const SettingsSchema &settings)
{
    return QJsonDocument::fromJson(settings.sTaxRatesJson().value_or(QByteArray()))
        .object()
        .toVariantMap();
}

} // namespace

TEST_F(SettingsMigration, OldSettingsMoveIntoTheRecordsOnce)
{
    // The bytes 0xff and 0xfe are not valid UTF-8, so the archive would not survive being stored
    // as plain text.
    const QByteArray archive = QByteArrayLiteral("\x01\x02\xff\xfe template archive bytes");
    writePlist(
        {{QStringLiteral("QKDefaultCurrency"), QStringLiteral("CHF")},
         {QStringLiteral("QKPrefRatesVAT"), QVariantList {19, 7.5, 19.0}},
         {QStringLiteral("SepaDebitorName"), QStringLiteral("Anna Muster")},
         {QStringLiteral("JournalViewPerYear"), 4},
         {QStringLiteral("exportPattern"), archive},
         {QStringLiteral("reasonPattern"), QStringLiteral("text, not data")},
         {QStringLiteral("referenceCounter"), qint64(1234567890123)},
         {QStringLiteral("recentImportDate"), QDateTime(QDate(2022, 5, 1), QTime(10, 0), Qt::UTC)},
         {QStringLiteral("ExportCSV"), true},
         {QStringLiteral("ReportTitle"), QStringLiteral("Expenses")}});
    auto &defaults = platform::UserDefaults::standard();
    defaults.set(QStringLiteral("showSender"), false);
    defaults.set(QStringLiteral("ShowArchived"), true);
    defaults.set(QStringLiteral("ExportCSV"), false); // read from the plist, not from here
    defaults.set(QStringLiteral("ExportPDFMode"), 2);
    // Has to come after writePlist(), which needs to open the file for writing.
    vqSetReadOnly(QUrl::fromLocalFile(plistPath()), true);

    ASSERT_TRUE(migrate());
    EXPECT_EQ(settings->sCurrency(), u"CHF");
    const QVariantMap rates = taxRatesObject(*settings);
    // Three rates become two entries: 19 and 19.0 share the key "19". The keys are sorted as text,
    // which puts "19" before "7.5".
    EXPECT_EQ(rates.keys(), (QStringList {"19", "7.5"}));
    EXPECT_EQ(rates.value(QStringLiteral("7.5")).toMap().value(QStringLiteral("rate")), 7.5);
    EXPECT_EQ(settings->sSepaDebitorName(), u"Anna Muster");
    EXPECT_EQ(settings->sSepaDebitorIBAN(), u""); // missing: empty text
    EXPECT_EQ(settings->sJournalViewPerYear(), 4);
    // Binary data arrives in the record as base64 text, compared here without the "=" padding.
    EXPECT_EQ(settings->sTemplateExport(), QString::fromLatin1(archive.toBase64()).remove(u'='));
    EXPECT_FALSE(settings->sTemplateBankReason()); // not data: cleared
    // Larger than 32 bits can hold, so a counter narrowed on the way would show here.
    EXPECT_EQ(settings->sReferenceCounter(), 1234567890123);
    // The expected value goes through float, whose neighbours are 128 seconds apart at this size:
    // 1651399200 becomes 1651399168. Comparing with the exact seconds would fail.
    EXPECT_EQ(settings->sImportDateRecent(),
              float(QDateTime(QDate(2022, 5, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));
    EXPECT_FALSE(settings->sShowContact());
    EXPECT_TRUE(settings->sShowTitle()); // default
    EXPECT_TRUE(local->lShowArchived());
    EXPECT_TRUE(local->lExportCSV());
    // True although neither source has a key "ExportPDF"; only the mode was set.
    EXPECT_TRUE(local->lExportPDF());
    EXPECT_EQ(local->lExportPDFMode(), 2);
    EXPECT_EQ(local->lReportTitle(), u"Expenses");
    EXPECT_FALSE(settings->sFeatureIdentifier());
    EXPECT_TRUE(settings->sFeatureCurrency());
    EXPECT_TRUE(settings->sDuplicateDetection());
    EXPECT_TRUE(settings->sExchangeRate());
    EXPECT_TRUE(settings->sFeatureClassification());
    EXPECT_TRUE(settings->sDidMigrateFromPlist());
    EXPECT_FALSE(QFile::exists(plistPath())); // deleted although it was read-only

    // A settings file put back is never read again.
    writePlist({{QStringLiteral("QKDefaultCurrency"), QStringLiteral("JPY")}});
    // The record marks the migration as done, not the absence of the file: with
    // sDidMigrateFromPlist already true, the new plist is ignored and CHF stays.
    EXPECT_FALSE(migrate());
    EXPECT_EQ(settings->sCurrency(), u"CHF");
}

TEST_F(SettingsMigration, AnEmptyPlistGetsTheDefaultsAndTheFeatureSwitches)
{
    // Has to be in place before migrate(), because the currency and the tax rates are taken from
    // the locale when the plist has none.
    testsupport::LocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    writePlist({});
    ASSERT_TRUE(migrate());
    EXPECT_EQ(settings->sCurrency(), u"EUR"); // the locale's currency
    EXPECT_FALSE(taxRatesObject(*settings).isEmpty()); // the region's default rates
    EXPECT_EQ(settings->sJournalViewPerYear(), 1);
    EXPECT_TRUE(settings->sFeatureCurrency());
    EXPECT_TRUE(settings->sDidMigrateFromPlist());
}

TEST_F(SettingsMigration, NothingHappensWithoutASettingsFileOrRecord)
{
    EXPECT_FALSE(migrate()); // no "Settings.plist": the flag stays unset
    EXPECT_FALSE(settings->sDidMigrateFromPlist());
    writePlist({});
    // Both records are required. A refused call leaves the flag unset and the file in place, so a
    // later call with both records can still migrate.
    EXPECT_FALSE(vqMigrateSettingsFromPlist(settings.get(), nullptr, QUrl::fromLocalFile(folder)));
    EXPECT_FALSE(vqMigrateSettingsFromPlist(nullptr, local.get(), QUrl::fromLocalFile(folder)));
    EXPECT_FALSE(settings->sDidMigrateFromPlist());
    EXPECT_TRUE(QFile::exists(plistPath()));
}

TEST_F(SettingsMigration, TheSettingsFileGoesOnlyOnceTheMigratedValuesAreSaved)
{
    // The order matters: once the stores are removed nothing can be saved any more, so the
    // successful round has to run first.
    for (const bool storeThere : {true, false}) {
        SCOPED_TRACE(storeThere ? "saved" : "save fails");
        writePlist({{QStringLiteral("QKDefaultCurrency"), QStringLiteral("CHF")}});
        if (!storeThere)
            db.removeStores(); // every save is refused from here on
        // True in both rounds, and the record in memory has the new currency either way; only the
        // pending changes and the file tell a failed save from a good one.
        ASSERT_TRUE(migrate());
        EXPECT_EQ(settings->sCurrency(), u"CHF");
        // Saved: the values are on disk and the old file can go. Not saved: the file stays for
        // the next opening, which migrates again from what the database holds.
        EXPECT_EQ(db.main()->hasChanges(), !storeThere);
        EXPECT_EQ(QFile::exists(plistPath()), !storeThere);
        if (storeThere) {
            // Reopening makes the next lookup read what was stored, rather than the objects that
            // migrate() changed in memory.
            db.reopen();
            const auto reread = std::dynamic_pointer_cast<SettingsSchema>(db.recordWithUid(
                SettingsSchema::entityName.toString(), SettingsSchema::singletonUid.toString()));
            ASSERT_TRUE(reread);
            EXPECT_EQ(reread->sCurrency(), u"CHF");
            EXPECT_TRUE(reread->sDidMigrateFromPlist());
            // The second round starts from records that have not migrated.
            settings = std::dynamic_pointer_cast<SettingsSchema>(
                db.insert(SettingsSchema::entityName.toString(), QStringLiteral("settings-2")));
            // Both records get new uids, because those of the first round are already saved and
            // marked as migrated.
            local = std::dynamic_pointer_cast<LocalSchema>(
                db.insert(LocalSchema::entityName.toString(), QStringLiteral("local-2")));
        }
    }
}
