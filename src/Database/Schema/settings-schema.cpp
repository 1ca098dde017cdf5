/*
 * Gives the settings record its computed keys: four integer settings with fallbacks, the tax rates
 * kept as JSON bytes in one attribute, and the revision-safe flag. One table links the integer
 * keys to their attributes and fallbacks; customValue, setCustomValue and hasCustomKey search it,
 * and integer writes, typed or keyed, meet in setIntegerSetting, which checks the range and saves.
 * Tax rates are decoded afresh at each read, and a decoding problem ends in a logged warning and
 * an empty map. vqSingleton finds or makes the record itself.
 */
#include "Database/Schema/settings-schema.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/core-data-error.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"

#include <algorithm>
#include <limits>

namespace {

// The integer settings: computed key, stored attribute, default for stored values below 1.
struct IntegerSetting
{
    QStringView key;
    QStringView attribute;
    int fallback;
};

// A row added here is at once read, written and reported as a custom key, since those methods
// search this table; only the typed accessors are written by hand.
constexpr IntegerSetting integerSettings[] = {
    {u"vqJournal", SettingsSchema::Keys::sJournalViewPerYear, 1},
    {u"vqFinancialYearDay", SettingsSchema::Keys::sFinancialYearDay, 1},
    {u"vqFinancialYearMonth", SettingsSchema::Keys::sFinancialYearMonth, 1},
    {u"vqFeaturePages", SettingsSchema::Keys::sFeaturePages, 3},
};

const IntegerSetting *integerSetting(QStringView key)
{
    for (const IntegerSetting &setting : integerSettings) {
        if (setting.key == key)
            return &setting;
    }
    return nullptr;
}

// The key must be in the table, since the lookup result is dereferenced at once. The typed setters
// pass table keys, and setCustomValue looks its key up first.
const IntegerSetting &settingOf(QStringView key)
{
    return *integerSetting(key);
}

constexpr QStringView taxRatesListKey = u"vqTaxRatesList";

// Why the bytes are no dictionary from text to {"rate": number}, or nothing when they are.
std::optional<QString> decodeTaxRates(const QByteArray &bytes, std::map<QString, VqTaxRate> &rates)
{
    const QVariant parsed = vqJSONParse(bytes);
    if (vqJSONKindOf(parsed) != VqJSONKind::object)
        return QStringLiteral("expected a dictionary, got ") + vqValueDescription(parsed);
    const QVariantMap object = parsed.toMap();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // toMap gives an empty map for a value that is no object, so the kind is checked too.
        // {"19": 19} ends with the message for key "19".
        const QVariantMap entry = it.value().toMap();
        const std::optional<double> rate = vqJSONKindOf(it.value()) == VqJSONKind::object
            ? vqJSONDoubleValue(entry.value(QStringLiteral("rate")))
            : std::nullopt;
        // Entries before the bad one are already in `rates`; the caller drops them, so a list is
        // read whole or not at all.
        if (!rate)
            return QStringLiteral("no number \"rate\" under \"%1\"").arg(it.key());
        rates[it.key()] = VqTaxRate {*rate};
    }
    return std::nullopt;
}

// The warning names the reader that was asked, at `at`.
std::map<QString, VqTaxRate> decodedTaxRates(const std::optional<QByteArray> &bytes,
                                             std::source_location at
                                             = std::source_location::current())
{
    if (!bytes)
        return {};
    std::map<QString, VqTaxRate> rates;
    std::optional<QString> problem;
    try {
        problem = decodeTaxRates(*bytes, rates);
    } catch (const std::exception &e) {
        // A thrown error becomes text like a returned one, so both reach the same warning.
        problem = vqErrorLocalizedDescription(e);
    }
    if (problem) {
        vqLog().warning(QStringLiteral("Error decoding tax rates: ") + *problem, {}, at);
        return {};
    }
    return rates;
}

} // namespace

std::shared_ptr<SettingsSchema> SettingsSchema::vqSingleton(platform::ManagedObjectContext &moc)
{
    std::shared_ptr<SettingsSchema> record;
    moc.performAndWait([&] {
        const QString uid = singletonUid.toString();
        // Deleted records count as found, so no second record is inserted under the same uid.
        // Search and insertion share one block, which keeps other work on the queue from coming
        // between them.
        record = vqGetRecordIncludingDeleted<SettingsSchema>(&moc, uid);
        if (record)
            return;
        record = vqInsertRecord<SettingsSchema>(moc, uid, singletonTitle.toString());
        vqSaveAndHandleError(moc);
    });
    return record;
}

std::map<QString, VqTaxRate> SettingsSchema::vqDecodeTaxRates() const
{
    return decodedTaxRates(sTaxRatesJson());
}

// Calls decodedTaxRates directly because the default source location is taken at the call; going
// through vqDecodeTaxRates would log the warning under that name.
std::map<QString, VqTaxRate> SettingsSchema::vqTaxRatesTypescript() const
{
    return decodedTaxRates(sTaxRatesJson());
}

// Replaces the whole list, giving for example {"19": {"rate": 19}}, the shape decodeTaxRates
// expects. Unlike the integer setters it makes no save call, so saving is left to the caller.
void SettingsSchema::vqSetTaxRatesList(const std::map<QString, VqTaxRate> &rates)
{
    QVariantMap object;
    for (const auto &[percent, rate] : rates)
        object.insert(percent, QVariantMap {{QStringLiteral("rate"), rate.rate}});
    setSTaxRatesJson(vqJSONData(object));
}

QList<platform::Decimal> SettingsSchema::vqTaxRatesList() const
{
    QList<double> rates;
    for (const auto &entry : vqDecodeTaxRates())
        rates.append(entry.second.rate);
    // The map is ordered by its text keys, "19" before "7", so the numbers need a sort of their
    // own: 7, 19. Equal rates under different keys all stay.
    std::sort(rates.begin(), rates.end());
    QList<platform::Decimal> decimals;
    for (double rate : rates)
        decimals.append(platform::Decimal::fromDouble(rate));
    return decimals;
}

// Reads by the computed key, not the attribute, so that the fallback in customValue applies: a
// stored 0 reads as 1.
int SettingsSchema::vqJournal() const
{
    return value(u"vqJournal").toInt();
}
void SettingsSchema::setVqJournal(int value)
{
    setIntegerSetting(u"vqJournal", value);
}
int SettingsSchema::vqFinancialYearDay() const
{
    return value(u"vqFinancialYearDay").toInt();
}
void SettingsSchema::setVqFinancialYearDay(int value)
{
    setIntegerSetting(u"vqFinancialYearDay", value);
}
int SettingsSchema::vqFinancialYearMonth() const
{
    return value(u"vqFinancialYearMonth").toInt();
}
void SettingsSchema::setVqFinancialYearMonth(int value)
{
    setIntegerSetting(u"vqFinancialYearMonth", value);
}
int SettingsSchema::vqFeaturePages() const
{
    return value(u"vqFeaturePages").toInt();
}
void SettingsSchema::setVqFeaturePages(int value)
{
    setIntegerSetting(u"vqFeaturePages", value);
}

// Takes 64 bits so that a keyed value is checked before it is narrowed: 65537 is refused, where 16
// bits would keep 1. Zero and negative values within the range are stored as they are and read
// back as the fallback.
void SettingsSchema::setIntegerSetting(QStringView key, qint64 value)
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc)
        return;
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max()) {
        vqLog().warning(QStringLiteral("Refused %1 = %2: outside the range of the setting")
                            .arg(key)
                            .arg(value));
        return;
    }
    const QStringView attribute = settingOf(key).attribute;
    vqPerformAndWaitAndSave(*moc, [&] { setValue(attribute, int(value)); });
}

std::optional<QVariant> SettingsSchema::customValue(QStringView key) const
{
    if (const IntegerSetting *setting = integerSetting(key)) {
        // An attribute without a value converts to 0 and takes the fallback too: vqFeaturePages
        // reads 3 for unset, 0 or -2, but 5 for 5.
        const int stored = primitiveValue(setting->attribute).toInt();
        return QVariant(stored < 1 ? setting->fallback : stored);
    }
    if (key == taxRatesListKey) {
        QVariantList list;
        for (const platform::Decimal &rate : vqTaxRatesList())
            list.append(QVariant::fromValue(rate));
        return list;
    }
    if (key == u"vqRevisionSafe")
        return QVariant(vqRevisionSafe());
    return SettingsSchemaGenerated::customValue(key);
}

bool SettingsSchema::setCustomValue(QStringView key, const QVariant &value)
{
    // True means the key is handled here, even when the value was refused or the record has no
    // context. A value that does not convert to a number arrives as 0.
    if (integerSetting(key)) {
        setIntegerSetting(key, value.toLongLong());
        return true;
    }
    return SettingsSchemaGenerated::setCustomValue(key, value);
}

// Has to name the same keys as customValue. The tax rate list and vqRevisionSafe have no case of
// their own in setCustomValue.
bool SettingsSchema::hasCustomKey(QStringView key) const
{
    return integerSetting(key) || key == taxRatesListKey || key == u"vqRevisionSafe"
        || SettingsSchemaGenerated::hasCustomKey(key);
}

QVariantMap vqTaxRateJSON(const VqTaxRate &rate)
{
    return {{QStringLiteral("rate"), rate.rate}};
}

VqTaxRate vqTaxRateFromJSON(const QVariantMap &object)
{
    const QString key = QStringLiteral("rate");
    if (!object.contains(key))
        throw VqJSONError(VqJSONError::Code::keyNotFound,
                          QStringLiteral("No value for key \"%1\"").arg(key), -1, {key});
    const std::optional<double> rate = vqJSONDoubleValue(object.value(key));
    // A missing key was reported above, so this is a present value that is no number. The call
    // must not return, as `rate` is dereferenced next.
    if (!rate)
        vqThrowJSONTypeMismatch(key, object.value(key));
    return VqTaxRate {*rate};
}
