/*
 * Checks the two records a new library begins with, the settings and this device's local record.
 * The first test sends them through building and parsing a transaction, so it sees them as a
 * reader of the library would. Captured error messages tell whether a key is known to the model,
 * since an unknown key is logged and still returned. One test empties the device id in the user
 * defaults, which are shared by the whole process.
 */
#include "Database/Create/default-records.h"
#include "Database/Create/schema-attribute-names.h"
#include "Database/Create/state-create.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

// The two records as the first transaction carries them.
QVariantList writtenRecords(const StateCreate &state)
{
    // The checksum can be any text, because only the lines are looked at and the header is
    // dropped.
    return transactionParse(transactionInitalChanges(newLibraryDefaultRecords(state),
                                                     QStringLiteral("checksum")))
        .lines;
}

TEST(DefaultRecords, SettingsThenLocalWithEveryKeyKnownToTheModel)
{
    StateCreate state;
    state.setCurrency(QStringLiteral("CHF"));
    state.setTaxRates({{QStringLiteral("7"), {7}}, {QStringLiteral("19"), {19}}});
    // Must exist before the records are built, since the key names are checked while that happens.
    LogCapture log;
    const QVariantList records = writtenRecords(state);
    // An unknown key would leave an "Invalid key name" error here, so an empty list stands for
    // every key used.
    EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty())
        << log.messages(VqLogLevel_error).join(u'\n').toStdString();
    // Stops the test on a wrong count, since at(0) and at(1) below need both records.
    ASSERT_EQ(records.size(), 2);

    const QVariantMap settings = records.at(0).toMap();
    EXPECT_EQ(settings.value(QStringLiteral("_type")), QStringLiteral("settings"));
    EXPECT_EQ(settings.value(QStringLiteral("_id")), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(settings.value(QStringLiteral("sCurrency")), QStringLiteral("CHF"));
    // The rates are stored as an object under sTaxRates, not as JSON text under the attribute's
    // own name.
    EXPECT_FALSE(settings.contains(QStringLiteral("sTaxRatesJson")));
    const QVariantMap rates = settings.value(QStringLiteral("sTaxRates")).toMap();
    // Keys come back in text order, so "19" stands before "7".
    EXPECT_EQ(rates.keys(), (QStringList {QStringLiteral("19"), QStringLiteral("7")}));
    // Comparing the whole map also shows that the rate is the only key written.
    EXPECT_EQ(rates.value(QStringLiteral("7")).toMap(),
              (QVariantMap {{QStringLiteral("rate"), 7}}));
    EXPECT_EQ(rates.value(QStringLiteral("19")).toMap().value(QStringLiteral("rate")).toDouble(),
              19);
    EXPECT_EQ(settings.value(QStringLiteral("sShowReference")), false);
    for (const char *shown : {"sShowTitle", "sShowTax", "sShowContact", "sShowCategory", "sShowTag",
                              "sShowNotes", "sShowPayment", "sShowBank"})
        EXPECT_EQ(settings.value(QLatin1String(shown)), true) << shown;
    // Compares with the same source the records use, so a key absent from that map would go
    // unnoticed in the loop. The two templates after it are therefore checked by name.
    const QVariantMap templates = defaultTemplateSettings();
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it)
        EXPECT_EQ(settings.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(settings.value(QStringLiteral("sTemplateBankReason")), defaultTitleTemplate());
    EXPECT_EQ(settings.value(QStringLiteral("sTemplateReference")), defaultCounterTemplate());
    // Added when the transaction is built.
    EXPECT_EQ(settings.value(QStringLiteral("_v")), 0);
    EXPECT_EQ(settings.value(QStringLiteral("_deleted")), false);
    // Only presence is checked; the value is left open.
    EXPECT_TRUE(settings.contains(QStringLiteral("created")));

    const QVariantMap local = records.at(1).toMap();
    EXPECT_EQ(local.value(QStringLiteral("_type")), QStringLiteral("local"));
    EXPECT_EQ(local.value(QStringLiteral("_id")), vqDeviceId());
    EXPECT_EQ(local.value(QStringLiteral("title")), vqDeviceName());
    EXPECT_EQ(local.value(QStringLiteral("name")), vqDeviceName());
    EXPECT_EQ(local.value(QStringLiteral("lExportPDF")), true);
    EXPECT_EQ(local.value(QStringLiteral("lExportXLS")), true);
}

TEST(DefaultRecords, TheLocalRecordIsThisDevicesIdMadeWhenMissing)
{
    // An empty id counts as missing, so building the records has to make one.
    platform::UserDefaults::standard().set(QStringLiteral("did"), QString());
    const QVariantList records = newLibraryDefaultRecords(StateCreate());
    const QString made = records.at(1).toMap().value(QStringLiteral("_id")).toString();
    EXPECT_EQ(made.size(), 26);
    // The new id must also have been stored, or the next start would give this device another id
    // and the local record would no longer match it.
    EXPECT_EQ(platform::UserDefaults::standard().string(QStringLiteral("did")), made);
}

TEST(DefaultRecords, AKeyTheModelLacksIsLoggedAndStillUsed)
{
    LogCapture log;
    // Both functions return their argument unchanged; the model check shows only in the log.
    EXPECT_EQ(sname(QStringLiteral("sCurrency")), QStringLiteral("sCurrency"));
    EXPECT_EQ(lname(QStringLiteral("lExportPDF")), QStringLiteral("lExportPDF"));
    EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty());
    // The same key passed lname() above. It fails here because each function looks at its own
    // class.
    EXPECT_EQ(sname(QStringLiteral("lExportPDF")), QStringLiteral("lExportPDF"));
    EXPECT_EQ(lname(QStringLiteral("sNoSuchKey")), QStringLiteral("sNoSuchKey"));
    // Comparing the full list also shows that each bad key is logged once, in the order of the
    // calls.
    EXPECT_EQ(log.messages(VqLogLevel_error),
              (QStringList {QStringLiteral("Invalid key name lExportPDF"),
                            QStringLiteral("Invalid key name sNoSuchKey")}));
    // Inherited attributes count for every class.
    EXPECT_TRUE(schemaAttributeNames()
                    .value(QStringLiteral("TagSchema"))
                    .contains(QStringLiteral("deleted_")));
}

} // namespace
