/*
 * Builds the settings record and the local device record of a new library as plain variant maps.
 * The settings map is filled in layers: fixed keys first, then the shown fields, the feature
 * switches and the templates, each under a key translated by sname. The device record uses lname
 * for its keys instead.
 */
#include "Database/Create/default-records.h"

#include "Database/Create/schema-attribute-names.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/settings-schema.h"
#include "Library/feature-settings.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/UserDefaults/device-id.h"

#include <QVariantMap>

namespace {

// Every info field is shown except the reference.
constexpr std::pair<const char *, bool> shownFields[] = {
    {"sShowReference", false}, {"sShowTitle", true},    {"sShowTax", true},
    {"sShowContact", true},    {"sShowCategory", true}, {"sShowTag", true},
    {"sShowNotes", true},      {"sShowPayment", true},  {"sShowBank", true},
};

QVariantMap taxRatesObject(const std::map<QString, VqTaxRate> &rates)
{
    // No rates give an empty object rather than a missing one, so the settings record carries the
    // key either way.
    QVariantMap object;
    for (const auto &[key, rate] : rates)
        object.insert(key, vqTaxRateJSON(rate));
    return object;
}

} // namespace

QVariantList newLibraryDefaultRecords(const StateCreate &state)
{
    const QString deviceId = vqDeviceId();
    const QString deviceName = vqDeviceName();

    // The keys that start with an underscore are written as they are; the other names pass through
    // sname, except for the tax rates key explained below.
    QVariantMap settings {
        {QStringLiteral("_id"), SettingsSchema::singletonUid.toString()},
        {QStringLiteral("_type"), QStringLiteral("settings")},
        {sname(QStringLiteral("sCurrency")), state.currency()},
        // The settings' transaction form carries the rates under this key, not sTaxRatesJson.
        {QStringLiteral("sTaxRates"), taxRatesObject(state.taxRates())},
    };
    // Inserting into a QVariantMap replaces a value already there, so where two layers share a key
    // the later one wins. That makes the order of these loops matter.
    for (const auto &[key, shown] : shownFields)
        settings.insert(sname(QString::fromLatin1(key)), shown);
    for (const auto &[key, on] : startingFeatureSettings)
        settings.insert(sname(QString::fromLatin1(key)), on);
    const QVariantMap templates = defaultTemplateSettings();
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it)
        settings.insert(sname(it.key()), it.value());

    // The device id serves as the record's own id, which ties the record to this device. Title and
    // name both start as the device name.
    const QVariantMap local {
        {QStringLiteral("_id"), deviceId},
        {QStringLiteral("_type"), QStringLiteral("local")},
        {lname(QStringLiteral("title")), deviceName},
        {lname(QStringLiteral("name")), deviceName},
        {lname(QStringLiteral("lExportPDF")), true},
        {lname(QStringLiteral("lExportXLS")), true},
    };
    return {settings, local};
}
