#include "Database/Schema/record-dependent-keys.h"

#include "Platform/Store/managed-object-class.h"

#include <QStringList>
#include <mutex>

namespace {

struct DependentKeyRow
{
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
    {"LocalSchema", "vqReportColumns", "lReportColumns"},
    {"LocalSchema", "vqExportColumns", "lExportColumns"},
};

} // namespace

void vqRegisterRecordDependentKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto &registry = platform::ManagedObjectClassRegistry::shared();
        for (const DependentKeyRow &row : dependentKeyRows)
            registry.registerDependentKeys(QLatin1String(row.className), QLatin1String(row.key),
                                           {QLatin1String(row.affectingKey)});
    });
}
