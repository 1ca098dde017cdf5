/*
 * Carries old option values into the settings record and the local record by walking one table,
 * whose rows say where a value is kept, how it is read, what replaces a missing one and which
 * attribute takes it. vqMigrateSettingsFromPlist() looks each value up and migratedValue()
 * converts it, while the tax rates go through the settings record's own writer. The order at the
 * end matters: the migrated flag is set before the save, and the file is removed after it.
 */
#include "Library/settings-migration.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/folvara-settings.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "Library/feature-settings.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/locale-currency.h"
#include "Libs/Extensions/read-only.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/TaxRates/default-tax-rates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <limits>

namespace {

enum class Source { plist, defaults };
// How an old value is read; a value of another type counts as missing.
enum class Form { text, currency, boolean, int16, int64, templateData, date, taxRates };

struct Row
{
    Source source;
    const char *key;
    Form form;
    QVariant fallback; // when missing; an invalid value clears the attribute
    // The first letter picks the record: "l" is the local one, any other the settings.
    const char *target;
};

// A number as the old settings kept them; a Boolean is one too.
bool isNumber(const QVariant &value)
{
    // Accepting both kinds lets a stored 1 switch on a Boolean option and a stored true count as 1
    // for an integer one.
    return vqJSONIsNumber(value) || vqJSONKindOf(value) == VqJSONKind::boolean;
}

// The old tax rates keyed as the settings record keys them; equal keys keep one entry.
std::optional<std::map<QString, VqTaxRate>> taxRatesOf(const QVariant &value)
{
    // No list at all means missing, and the caller then takes the default rates; an empty list is
    // a real value and gives an empty map.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    std::map<QString, VqTaxRate> rates;
    for (const QVariant &entry : value.toList()) {
        // One entry that is not a number discards the whole list, so a half-read set of rates is
        // not stored.
        if (!isNumber(entry))
            return std::nullopt;
        const double rate = entry.toDouble();
        // The key is the rate's text from the percent formatter; when that gives none, 17
        // significant digits keep different doubles apart.
        const QString key
            = vqPercentFormatter().stringFromNumber(rate).value_or(QString::number(rate, 'g', 17));
        rates.emplace(key, VqTaxRate {rate});
    }
    return rates;
}

// The archived text form of a template: base64 without line breaks and padding.
QString templateText(const QByteArray &archive)
{
    // toBase64() adds no line breaks by itself, so only the padding has to go: the single byte "A"
    // gives "QQ==" and is stored as "QQ".
    return QString::fromLatin1(archive.toBase64()).remove(QLatin1Char('='));
}

// The migrated settings in the order they are set.
const std::vector<Row> &rows()
{
    // Built at the first call and then shared. An empty {} fallback stands in rows whose form does
    // not read it: currency, tax rates, templates and dates get their replacement in
    // migratedValue() or in the caller.
    static const std::vector<Row> table = {
        {Source::plist, "QKDefaultCurrency", Form::currency, {}, "sCurrency"},
        {Source::plist, "QKPrefRatesVAT", Form::taxRates, {}, "sTaxRatesJson"},
        {Source::plist, "SepaDebitorName", Form::text, QString(), "sSepaDebitorName"},
        {Source::plist, "SepaDebitorIBAN", Form::text, QString(), "sSepaDebitorIBAN"},
        {Source::plist, "SepaDebitorBIC", Form::text, QString(), "sSepaDebitorBIC"},
        {Source::plist, "JournalViewPerYear", Form::int16, 1, "sJournalViewPerYear"},
        {Source::defaults, "PaymentDateSignificant", Form::boolean, false,
         "sPaymentDateSignificant"},
        {Source::defaults, "ShowArchived", Form::boolean, false, "lShowArchived"},
        {Source::defaults, "showReference", Form::boolean, false, "sShowReference"},
        {Source::defaults, "showTitle", Form::boolean, true, "sShowTitle"},
        {Source::defaults, "showTax", Form::boolean, true, "sShowTax"},
        {Source::defaults, "showSender", Form::boolean, true, "sShowContact"},
        {Source::defaults, "showCategory", Form::boolean, true, "sShowCategory"},
        {Source::defaults, "showTags", Form::boolean, true, "sShowTag"},
        {Source::defaults, "showNotes", Form::boolean, true, "sShowNotes"},
        {Source::defaults, "showPayment", Form::boolean, true, "sShowPayment"},
        {Source::defaults, "showBank", Form::boolean, true, "sShowBank"},
        {Source::plist, "exportPattern", Form::templateData, {}, "sTemplateExport"},
        {Source::plist, "reasonPattern", Form::templateData, {}, "sTemplateBankReason"},
        {Source::plist, "topLeftPattern", Form::templateData, {}, "sTemplatePDFTopLeft"},
        {Source::plist, "topRightPattern", Form::templateData, {}, "sTemplatePDFTopRight"},
        {Source::plist, "bottomLeftPattern", Form::templateData, {}, "sTemplatePDFBottomLeft"},
        {Source::plist, "bottomRightPattern", Form::templateData, {}, "sTemplatePDFBottomRight"},
        {Source::plist, "referencePattern", Form::templateData, {}, "sTemplateReference"},
        {Source::plist, "referenceCounter", Form::int64, qint64(0), "sReferenceCounter"},
        {Source::plist, "recentImportDate", Form::date, {}, "sImportDateRecent"},
        {Source::plist, "ExportCSV", Form::boolean, false, "lExportCSV"},
        {Source::defaults, "ExportDATEV", Form::boolean, false, "lExportDATEV"},
        {Source::defaults, "ExportJSON", Form::boolean, false, "lExportJSON"},
        {Source::defaults, "ExportOriginal", Form::boolean, false, "lExportOriginal"},
        {Source::defaults, "ExportPDF", Form::boolean, true, "lExportPDF"},
        {Source::defaults, "ExportPDFFormatted", Form::boolean, false, "lExportPDFFormatted"},
        {Source::defaults, "ExportPDFDuplex", Form::boolean, false, "lExportPDFDuplex"},
        {Source::defaults, "ExportPDFMode", Form::int16, 0, "lExportPDFMode"},
        {Source::defaults, "ExportXLS", Form::boolean, true, "lExportXLS"},
        {Source::defaults, "ExportXLSGrouped", Form::boolean, false, "lExportXLSGrouped"},
        {Source::defaults, "ExportSign", Form::boolean, false, "lExportSign"},
        {Source::defaults, "ExportZIP", Form::boolean, false, "lExportZIP"},
        {Source::plist, "ReportAttach", Form::boolean, false, "lReportAttach"},
        {Source::plist, "ReportAttachFormatted", Form::boolean, false, "lReportAttachFormatted"},
        {Source::plist, "ReportShowLandscape", Form::boolean, false, "lReportLandscape"},
        {Source::plist, "ReportSign", Form::boolean, false, "lReportSign"},
        {Source::plist, "ReportShowSum", Form::boolean, false, "lReportSum"},
        {Source::plist, "ReportTitle", Form::text, QString(), "lReportTitle"},
        {Source::defaults, "DashboardAmountsNet", Form::boolean, false, "lDashboardAmountsNet"},
        {Source::defaults, "DateFormatMDY", Form::boolean, false, "sFeatureDateFormatMDY"},
    };
    return table;
}

// The value to store for a row, or an invalid QVariant to clear the attribute.
QVariant migratedValue(const Row &row, const QVariant &old)
{
    switch (row.form) {
    case Form::text:
        return old.typeId() == QMetaType::QString ? old : row.fallback;
    case Form::currency:
        return old.typeId() == QMetaType::QString ? old : QVariant(vqLocaleCurrencyCode());
    case Form::boolean:
        return isNumber(old) ? old.toBool() : row.fallback;
    case Form::int16: {
        // A value outside the attribute's range is taken for missing, not wrapped.
        const double number = old.toDouble();
        if (!isNumber(old) || number < std::numeric_limits<qint16>::min()
            || number > std::numeric_limits<qint16>::max())
            return row.fallback;
        // The cast drops a fraction, so 2.7 is stored as 2.
        return int(qint16(number));
    }
    case Form::int64:
        return isNumber(old) ? QVariant(old.toLongLong()) : row.fallback;
    case Form::templateData:
        return old.typeId() == QMetaType::QByteArray ? QVariant(templateText(old.toByteArray()))
                                                     : QVariant();
    case Form::date: {
        const QDateTime date = old.typeId() == QMetaType::QDateTime ? old.toDateTime()
                                                                    : QDateTime::currentDateTime();
        // Seconds since 1970 as a float, which holds 24 significant bits: at this size the steps
        // are 128 seconds, so 1700000001 is stored as 1700000000.
        return float(date.toMSecsSinceEpoch() / 1000.0);
    }
    case Form::taxRates:
        return {}; // stored through the settings record's own writer
    }
    return {};
}

} // namespace

bool vqMigrateSettingsFromPlist(SettingsSchema *settings, LocalSchema *local,
                                const QUrl &libraryFolder)
{
    // The null test must come first, since the flag is read from the record. A set flag ends the
    // call before any value is touched, so options changed since the migration are not
    // overwritten.
    if (!settings || settings->sDidMigrateFromPlist())
        return false;
    const QString path
        = QDir(libraryFolder.toLocalFile()).filePath(QStringLiteral("Settings.plist"));
    const QFileInfo file(path);
    // For a URL that is not local, toLocalFile() is empty and `path` would point into the working
    // directory; isLocalFile() keeps a "Settings.plist" lying there from being taken.
    if (!libraryFolder.isLocalFile() || !file.isFile() || !file.isReadable() || !local)
        return false;
    const QKFolvaraSettings plist(QUrl::fromLocalFile(path), {});
    vqLog().info(QStringLiteral("#sync #read migrateSettings plist once!"));

    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    for (const Row &row : rows()) {
        const QString key = QString::fromLatin1(row.key);
        const QVariant old = row.source == Source::plist ? plist.objectForKeyedSubscript(key)
                                                         : defaults.object(key);
        // Handled before the general path because the rates are a map, not one attribute value;
        // the row's target is not used.
        if (row.form == Form::taxRates) {
            settings->vqSetTaxRatesList(taxRatesOf(old).value_or(defaultTaxRates()));
            continue;
        }
        const QString target = QString::fromLatin1(row.target);
        // "lShowArchived" goes to the local record, "sCurrency" to the settings. The cast gives
        // both branches of the conditional the common base type.
        platform::ManagedObject &record = target.startsWith(QLatin1Char('l'))
            ? static_cast<platform::ManagedObject &>(*local)
            : *settings;
        record.setValue(target, migratedValue(row, old));
    }
    for (const auto &[key, on] : startingFeatureSettings)
        settings->setValue(QString::fromLatin1(key), on);
    // Set before the save, so that the flag and the settings' values are stored together.
    settings->setSDidMigrateFromPlist(true);

    // The old values live only in these records until they are saved: the file goes only once
    // they are, so that a crash or a failed save leaves it for the next opening to migrate.
    platform::ManagedObjectContext *moc = settings->managedObjectContext();
    // A failed save still answers true, as the records in memory are migrated. Their flag is set
    // too, so a retry needs records loaded anew from the store.
    if (!moc || !vqSaveAndHandleError(*moc)) {
        vqLog().warning(QStringLiteral("#sync Migrated settings not saved; Settings.plist kept"));
        return true;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // Some platforms refuse to delete a read-only file, so the mark is lifted first.
    vqSetReadOnly(url, false);
    QFile::remove(path); // a file left behind is never read again: the flag is saved
    return true;
}
