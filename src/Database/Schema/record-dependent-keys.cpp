/*
 * Tells the store's class registry which stored attributes each computed key is derived from. A
 * constant table holds one row per pair of key and input, and the registration function walks it
 * once per process, passing each row on by itself. A property that gains or loses an input needs
 * its rows here changed with it.
 */
#include "Database/Schema/record-dependent-keys.h"

#include "Platform/Store/managed-object-class.h"

#include <QStringList>
#include <mutex>

namespace {

// One input of one key. A key with several inputs takes several rows: "vqNet" has one for "gross"
// and one for "tax".
struct DependentKeyRow
{
    // Names are plain literals that no compiler checks against the schema, so a renamed attribute
    // must be renamed here by hand.
    const char *className;
    const char *key;
    const char *affectingKey;
};

constexpr DependentKeyRow dependentKeyRows[] = {
    {"BaseSchema", "vqIsDeleted", "deleted_"},
    {"BaseSchema", "vqIsArchived", "archived"},
    {"SettingsSchema", "vqTaxRatesList", "sTaxRatesJson"},
    {"SettingsSchema", "vqJournal", "sJournalViewPerYear"},
    {"SettingsSchema", "vqFinancialYearDay", "sFinancialYearDay"},
    {"SettingsSchema", "vqFinancialYearMonth", "sFinancialYearMonth"},
    {"SettingsSchema", "vqFeaturePages", "sFeaturePages"},
    {"DocumentSchema", "vqIsDefaultCurrency", "currencyCode"},
    {"DocumentSchema", "vqCurrencyCode", "currencyCode"},
    {"DocumentSchema", "vqDocType", "doctype"},
    {"DocumentSchema", "vqDocType", "credit"},
    {"DocumentSchema", "vqReadIsReceipt", "doctype"},
    {"DocumentSchema", "vqNet", "gross"},
    {"DocumentSchema", "vqNet", "tax"},
    {"DocumentSchema", "amountNormalized", "gross"},
    {"DocumentSchema", "amountNormalized", "amount"},
    {"DocumentSchema", "amountNormalized", "currencyCode"},
    {"DocumentSchema", "amountNormalized", "doctype"},
    {"DocumentSchema", "vqNetNormalized", "gross"},
    {"DocumentSchema", "vqNetNormalized", "tax"},
    {"DocumentSchema", "vqNetNormalized", "currencyCode"},
    {"DocumentSchema", "vqNetNormalized", "exchangeRate"},
    {"DocumentSchema", "vqNetNormalized", "doctype"},
    {"DocumentSchema", "taxNormalized", "tax"},
    {"DocumentSchema", "taxNormalized", "currencyCode"},
    {"DocumentSchema", "referenceNumber", "name"},
    {"DocumentSchema", "significantDate", "date"},
    {"DocumentSchema", "significantDate", "paymentDate"},
    {"DocumentSchema", "vqTaxDetailsObject", "taxDetailsJson"},
    {"DocumentSchema", "vqTagsUIDList", "tagsJson"},
    {"DocumentSchema", "vqTagsUIDList", "deleted_"},
    {"DocumentSchema", "vqTags", "tagsJson"},
    {"DocumentSchema", "vqTags", "deleted_"},
    {"DocumentSchema", "vqTagsAsCommaSeparatedString", "tagsJson"},
    {"DocumentSchema", "vqTagsAsCommaSeparatedString", "deleted_"},
    {"LocalSchema", "vqReportColumns", "lReportColumns"},
    {"LocalSchema", "vqExportColumns", "lExportColumns"},
};

} // namespace

void vqRegisterRecordDependentKeys()
{
    // Concurrent first callers wait until the whole table is registered. Should a registration
    // throw, the flag stays unset and the next call starts again from the first row.
    static std::once_flag once;
    std::call_once(once, [] {
        auto &registry = platform::ManagedObjectClassRegistry::shared();
        // The Latin-1 views point at literals, which live as long as the program.
        for (const DependentKeyRow &row : dependentKeyRows)
            registry.registerDependentKeys(QLatin1String(row.className), QLatin1String(row.key),
                                           {QLatin1String(row.affectingKey)});
    });
}
