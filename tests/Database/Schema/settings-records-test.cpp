/*
 * Exercises the shared settings record, the local record of this device and the values derived
 * from them. vqSingleton makes and saves its record when there is none and finds it again
 * afterwards, so most tests begin with it. Integer settings keep a raw number and apply a default
 * on reading, while tax rates and column lists are kept as JSON. Damaged JSON reads as an empty
 * list or an invalid value; the coding tests at the end show the exceptions thrown one level
 * below, without a database.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/settings-value.h"
#include "Database/Schema/source-schema.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

// The framework builds a new fixture for each test, so each starts with its own library.
class SettingsRecords : public ::testing::Test
{
protected:
    platform::ManagedObjectContext &moc() { return *db.main(); }
    std::int64_t count(const char *entity)
    {
        // No filter is passed, so records flagged as deleted are counted too.
        return vqCount(moc(), QLatin1String(entity), std::nullopt);
    }

    dbtest::LibraryDatabase db;
};

TEST_F(SettingsRecords, TheSettingsRecordIsMadeOnceAndADeletedOneIsStillReturned)
{
    const auto settings = SettingsSchema::vqSingleton(moc());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->uid(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(settings->title(), QStringLiteral("Shared settings"));
    EXPECT_FALSE(moc().hasChanges()); // saved
    EXPECT_EQ(SettingsSchema::vqSingleton(moc()), settings);
    EXPECT_EQ(count("SettingsSchema"), 1);

    // This sets a flag on the record and does not remove it. vqSingleton must return the flagged
    // record, since making another would leave two; the count of 1 below checks that.
    settings->setVqIsDeleted(true);
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    // Reopened so that the record has to be found in what was saved, not in the objects held so
    // far.
    db.reopen();
    const auto again = SettingsSchema::vqSingleton(moc());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->vqIsDeleted());
    EXPECT_EQ(count("SettingsSchema"), 1);
}

TEST_F(SettingsRecords, TheLocalRecordIsThisDevicesOwn)
{
    const auto local = LocalSchema::vqSingleton(moc());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->uid(), vqDeviceId());
    EXPECT_EQ(local->title(), vqDeviceName());
    EXPECT_EQ(local->name(), vqDeviceName());
    EXPECT_TRUE(vqDeviceName().contains(QLatin1Char('@')));
    EXPECT_FALSE(vqDeviceName().contains(QLatin1Char(' ')));
    EXPECT_FALSE(moc().hasChanges());

    // Another device's record is not this one's.
    db.insert(QStringLiteral("LocalSchema"), QStringLiteral("other-device"));
    // This device's record is now flagged as deleted while the other one is not, and the lookup
    // must still choose by device id. The count of 2 shows that no third record was made.
    local->setVqIsDeleted(true);
    ASSERT_TRUE(vqSaveAndHandleError(moc()));
    db.reopen();
    const auto again = LocalSchema::vqSingleton(moc());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uid(), vqDeviceId());
    EXPECT_EQ(count("LocalSchema"), 2);
}

TEST_F(SettingsRecords, IntegerSettingsReadTheirDefaultsBelowOne)
{
    const auto settings = SettingsSchema::vqSingleton(moc());
    // Each row stores a raw number by attribute key and reads it through the getter that applies
    // the default. Values below 1 give the default, so pages 0 reads 3 and journal -1 reads 1,
    // while 5 and 4 come back unchanged.
    const struct
    {
        QStringView attribute;
        int stored;
        int (SettingsSchema::*read)() const;
        int expected;
    } table[] = {
        {SettingsSchema::Keys::sFeaturePages, 0, &SettingsSchema::vqFeaturePages, 3},
        {SettingsSchema::Keys::sFeaturePages, 5, &SettingsSchema::vqFeaturePages, 5},
        {SettingsSchema::Keys::sJournalViewPerYear, 0, &SettingsSchema::vqJournal, 1},
        {SettingsSchema::Keys::sJournalViewPerYear, -1, &SettingsSchema::vqJournal, 1},
        {SettingsSchema::Keys::sJournalViewPerYear, 4, &SettingsSchema::vqJournal, 4},
        {SettingsSchema::Keys::sFinancialYearDay, 0, &SettingsSchema::vqFinancialYearDay, 1},
        {SettingsSchema::Keys::sFinancialYearMonth, 0, &SettingsSchema::vqFinancialYearMonth, 1},
        {SettingsSchema::Keys::sFinancialYearMonth, 7, &SettingsSchema::vqFinancialYearMonth, 7},
    };
    for (const auto &row : table) {
        // All rows write to the same record, so the last row for an attribute decides what stays
        // stored.
        settings->setValue(row.attribute, row.stored);
        // The outer parentheses are needed, because a call binds more tightly than the member
        // pointer operator.
        EXPECT_EQ(((*settings).*row.read)(), row.expected)
            << row.attribute.toString().toStdString() << " " << row.stored;
    }
    // Relies on the second pages row having left 5 in the record; reordering the rows would break
    // it.
    EXPECT_EQ(settings->value(u"vqFeaturePages"), 5);
}

TEST_F(SettingsRecords, IntegerSettersSaveAndRefuseValuesOutsideTheRange)
{
    const auto settings = SettingsSchema::vqSingleton(moc());
    int notices = 0;
    settings->addObserver(QStringLiteral("vqFinancialYearDay"), [&](const auto &) { ++notices; });
    settings->setVqFinancialYearDay(15);
    EXPECT_EQ(settings->sFinancialYearDay(), 15);
    EXPECT_EQ(notices, 1);
    // The setter saves by itself, so nothing is left pending.
    EXPECT_FALSE(moc().hasChanges());

    LogCapture log;
    settings->setVqFinancialYearDay(70000); // would wrap to 4464
    // The low 32 bits of this number are all zero, so narrowing it to int before the range check
    // would let it pass as 0. The stored 0 would look the same then; the count of warnings tells
    // the difference.
    settings->setValue(u"vqFeaturePages", qint64(1) << 33);
    // One below the smallest 16-bit value; the smallest itself, -32768, is accepted further down.
    settings->setVqJournal(-32769);
    EXPECT_EQ(settings->sFinancialYearDay(), 15);
    EXPECT_EQ(settings->sFeaturePages(), 0);
    EXPECT_EQ(settings->sJournalViewPerYear(), 0);
    // One warning for each refused value. The accepted 15 was set before the capture began.
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 3);
    EXPECT_FALSE(moc().hasChanges());

    settings->setVqJournal(-32768);
    EXPECT_EQ(settings->sJournalViewPerYear(), -32768);
}

TEST_F(SettingsRecords, TaxRates)
{
    const auto settings = SettingsSchema::vqSingleton(moc());
    EXPECT_TRUE(settings->vqTaxRatesList().isEmpty());

    settings->setSTaxRatesJson(
        QByteArray(R"({"7":{"rate":7},"19":{"rate":19},"5.5":{"rate":5.5}})"));
    // The rates come back in numeric order. Sorted as text, the keys would give 19, 5.5, 7.
    EXPECT_EQ(settings->vqTaxRatesList(),
              (QList<platform::Decimal> {platform::Decimal::fromDouble(5.5), platform::Decimal(7),
                                         platform::Decimal(19)}));

    // Text that is no JSON, an array in place of the object, and a rate of the wrong type. Each
    // makes the whole list empty with a single warning.
    for (const char *damaged : {"not json", "[1,2]", R"({"7":{"rate":"seven"}})"}) {
        settings->setSTaxRatesJson(QByteArray(damaged));
        // Started after the setter, so only warnings from reading are counted.
        LogCapture log;
        EXPECT_TRUE(settings->vqTaxRatesList().isEmpty()) << damaged;
        const QStringList warnings = log.messages(VqLogLevel_warning);
        // Stops here if there is no warning, since the first one is read next.
        ASSERT_EQ(warnings.size(), 1) << damaged;
        EXPECT_TRUE(warnings[0].startsWith(u"Error decoding tax rates: "));
    }

    // The map orders its keys as text, so "19" is written before "7".
    const std::map<QString, VqTaxRate> rates {{"19", {19}}, {"7", {7}}};
    settings->vqSetTaxRatesList(rates);
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray(R"({"19":{"rate":19},"7":{"rate":7}})"));
    EXPECT_EQ(settings->vqDecodeTaxRates(), rates);
}

TEST_F(SettingsRecords, ColumnConfigurationsRoundTripAsJson)
{
    const auto local = LocalSchema::vqSingleton(moc());
    // A list that was never set reads as an invalid value, which is distinct from an empty list.
    EXPECT_FALSE(local->vqReportColumns().isValid());

    const QVariantList columns {QStringLiteral("date"), QStringLiteral("gross")};
    local->setVqReportColumns(columns);
    EXPECT_EQ(local->vqReportColumns(), columns);
    // Report and export columns are stored separately; setting one leaves the other unset.
    EXPECT_FALSE(local->vqExportColumns().isValid());

    local->setLExportColumns(QStringLiteral("[\"a\",]")); // lenient syntax reads
    EXPECT_EQ(local->vqExportColumns(), QVariantList {QStringLiteral("a")});
    local->setLExportColumns(QStringLiteral("{broken"));
    EXPECT_FALSE(local->vqExportColumns().isValid());

    // The attribute becomes empty here; the columns stored earlier in this test are not kept.
    local->setVqReportColumns(QVariantList {QDateTime::currentDateTimeUtc()}); // no JSON form
    EXPECT_FALSE(local->lReportColumns());
}

TEST_F(SettingsRecords, AWatchedFolderBelongsToTheMachineThatMadeIt)
{
    const auto source
        = std::dynamic_pointer_cast<SourceSchema>(moc().insertNewObject(SourceSchema::entityName));
    // No did was passed in, so it was filled in during the insertion itself.
    EXPECT_EQ(source->did(), vqDeviceId());
}

TEST_F(SettingsRecords, SettingsValuesAndAClosedDatabase)
{
    // Nothing has made the settings record yet in this test, so reading a value is enough to
    // create it.
    EXPECT_EQ(vqSettingsValue(moc(), u"title"), QStringLiteral("Shared settings"));
    EXPECT_EQ(vqSettingsValue(moc(), u"sShowTag"), false);
    EXPECT_EQ(vqLocalSettingsValue(moc(), u"uid"), vqDeviceId());

    dbtest::LibraryDatabase closed;
    // With no store there is nowhere to keep a record, so the reads must return invalid values
    // without inserting one and without logging.
    closed.removeStores();
    LogCapture log;
    EXPECT_FALSE(vqSettingsValue(*closed.main(), u"title").isValid());
    EXPECT_FALSE(vqLocalSettingsValue(*closed.main(), u"uid").isValid());
    EXPECT_TRUE(closed.main()->insertedObjects().empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace

TEST(TaxRateCoding, EncodesAndDecodesTheRateKey)
{
    EXPECT_EQ(vqJSONString(vqTaxRateJSON(VqTaxRate {19})), u"{\"rate\":19}");
    EXPECT_EQ(vqTaxRateFromJSON(vqJSONParse("{\"rate\":19}").toMap()), VqTaxRate {19});
    EXPECT_EQ(vqTaxRateFromJSON(vqJSONParse("{\"rate\":9.975}").toMap()), VqTaxRate {9.975});

    try {
        // A missing key has an error code of its own, so callers can tell it from other failures.
        vqTaxRateFromJSON(vqJSONParse("{\"percent\":19}").toMap());
        FAIL() << "decoded an object without rate";
    } catch (const VqJSONError &error) {
        EXPECT_EQ(error.code(), VqJSONError::Code::keyNotFound);
    }
    // Digits in a string are not converted; the rate must be a JSON number.
    EXPECT_THROW(vqTaxRateFromJSON(vqJSONParse("{\"rate\":\"19\"}").toMap()), VqJSONError);
}
