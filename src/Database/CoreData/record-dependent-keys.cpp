/*
 * Declares which computed record properties change when another key changes, and hands these pairs
 * to the shared class registry. The table is plain constant data, and
 * vqRegisterRecordDependentKeys walks it once per process, one registry call per row. The stack
 * setup makes that call before it opens a store. A new computed property needs rows here for the
 * keys it is derived from.
 */
#include "Database/CoreData/record-dependent-keys.h"

#include "Platform/Store/managed-object-class.h"

#include <QStringList>
#include <mutex>

namespace {

// One edge of the dependency graph: when `affectingKey` changes on a record of `className`, the
// value of `key` may have changed too. A property derived from several keys takes one row for
// each.
struct DependentKeyRow
{
    // The names are matched as text, so the compiler does not notice a misspelt one. They point at
    // string literals, which live as long as the program.
    const char *className;
    const char *key;
    // May itself be a computed key. For example, signedNet lists vqNet and credit, and reaches
    // gross and tax only through the rows of vqNet.
    const char *affectingKey;
};

// Rows of one key need not stand together: taxNormalized has tax and currencyCode in one place and
// vqNetNormalized, amount and doctype further down, five in all, so search the whole table before
// changing a key. Chains matter as well: amountString names only amountNormalized, whose own rows
// lead to gross, amount, currencyCode and doctype. Similar names can differ in their inputs:
// vqIsCredit follows credit alone, while vqReadIsCredit follows doctype too.
constexpr DependentKeyRow dependentKeyRows[] = {
    {"BaseSchema", "vqIsDeleted", "deleted_"},
    {"BaseSchema", "vqIsArchived", "archived"},
    {"SourceSchema", "folderURL", "pattern"},
    {"SourceSchema", "folderURL", "folderPath"},
    {"SourceSchema", "image", "mode"},
    {"SettingsSchema", "vqTaxRatesList", "sTaxRatesJson"},
    {"SettingsSchema", "vqJournal", "sJournalViewPerYear"},
    {"SettingsSchema", "vqFinancialYearDay", "sFinancialYearDay"},
    {"SettingsSchema", "vqFinancialYearMonth", "sFinancialYearMonth"},
    {"SettingsSchema", "vqFeaturePages", "sFeaturePages"},
    {"SettingsSchema", "vqRevisionSafe", "sRevisionSafetyMode"},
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
    {"DocumentSchema", "vqIsDocument", "doctype"},
    {"DocumentSchema", "vqReadIsCredit", "doctype"},
    {"DocumentSchema", "vqReadIsCredit", "credit"},
    {"DocumentSchema", "vqIsCredit", "credit"},
    {"DocumentSchema", "currencyString", "currencyCode"},
    {"DocumentSchema", "vqReadCurrencyCode", "doctype"},
    {"DocumentSchema", "vqReadCurrencyCode", "currencyCode"},
    {"DocumentSchema", "vqPaymentDate", "doctype"},
    {"DocumentSchema", "vqPaymentDate", "paymentDate"},
    {"DocumentSchema", "vqGross", "doctype"},
    {"DocumentSchema", "vqGross", "gross"},
    {"DocumentSchema", "vqReadNet", "doctype"},
    {"DocumentSchema", "vqReadNet", "gross"},
    {"DocumentSchema", "vqReadNet", "tax"},
    {"DocumentSchema", "vqReadTax", "doctype"},
    {"DocumentSchema", "vqReadTax", "tax"},
    {"DocumentSchema", "signedAmountNormalized", "amountNormalized"},
    {"DocumentSchema", "signedAmountNormalized", "doctype"},
    {"DocumentSchema", "signedAmountNormalized", "credit"},
    {"DocumentSchema", "grossMagic", "gross"},
    {"DocumentSchema", "taxString", "tax"},
    {"DocumentSchema", "grossString", "gross"},
    {"DocumentSchema", "amountString", "amountNormalized"},
    {"DocumentSchema", "grossWithCurrencyString", "gross"},
    {"DocumentSchema", "grossWithCurrencyString", "currencyCode"},
    {"DocumentSchema", "amountWithCurrencyString", "amountNormalized"},
    {"DocumentSchema", "amountWithCurrencyString", "currencyCode"},
    {"DocumentSchema", "amountWithCurrencyString", "doctype"},
    {"DocumentSchema", "dayDate", "date"},
    {"DocumentSchema", "year", "dateCreated"},
    {"DocumentSchema", "flagImage", "star"},
    {"DocumentSchema", "creditImage", "credit"},
    {"DocumentSchema", "creditImage", "doctype"},
    {"DocumentSchema", "vqTaxDetailsList", "taxDetailsJson"},
    {"DocumentSchema", "vqContact", "contact"},
    {"DocumentSchema", "vqCategory", "category"},
    {"DocumentSchema", "vqContactTitle", "contact"},
    {"DocumentSchema", "vqCategoryTitle", "category"},
    {"DocumentSchema", "taxNormalized", "vqNetNormalized"},
    {"DocumentSchema", "taxNormalized", "amount"},
    {"DocumentSchema", "taxNormalized", "doctype"},
    {"DocumentSchema", "currencyString", "doctype"},
    {"DocumentSchema", "taxString", "doctype"},
    {"DocumentSchema", "grossString", "doctype"},
    {"DocumentSchema", "grossWithCurrencyString", "doctype"},
    {"DocumentSchema", "signedNet", "vqNet"},
    {"DocumentSchema", "signedNet", "credit"},
    {"DocumentSchema", "signedTax", "tax"},
    {"DocumentSchema", "signedTax", "credit"},
    {"DocumentSchema", "signedAmount", "amount"},
    {"DocumentSchema", "signedAmount", "credit"},
    {"DocumentSchema", "signedGross", "gross"},
    {"DocumentSchema", "signedGross", "credit"},
    {"DocumentSchema", "signedNetNormalized", "vqNetNormalized"},
    {"DocumentSchema", "signedNetNormalized", "credit"},
    {"DocumentSchema", "signedTaxNormalized", "taxNormalized"},
    {"DocumentSchema", "signedTaxNormalized", "credit"},
    {"DocumentSchema", "dateString", "date"},
    {"DocumentSchema", "hasBankPaymentData", "credit"},
    {"DocumentSchema", "hasBankPaymentData", "gross"},
    {"DocumentSchema", "vqIsLocked", "confirmed"},
    {"DocumentSchema", "vqIsNotLocked", "confirmed"},
    {"LocalSchema", "vqReportColumns", "lReportColumns"},
    {"LocalSchema", "vqExportColumns", "lExportColumns"},
};

} // namespace

// May be called for each library that is opened, from any thread; calls after the first successful
// one do nothing.
void vqRegisterRecordDependentKeys()
{
    static std::once_flag once;
    // A thread arriving during the first run waits until the table is registered, so it never goes
    // on with half of it. If the lambda throws, the flag stays unset and the next call starts
    // again from the first row.
    std::call_once(once, [] {
        auto &registry = platform::ManagedObjectClassRegistry::shared();
        // Each call passes a single affecting key, so a property with several rows, such as vqNet
        // with gross and tax, needs the registry to add the keys up across calls.
        for (const DependentKeyRow &row : dependentKeyRows)
            registry.registerDependentKeys(QLatin1String(row.className), QLatin1String(row.key),
                                           {QLatin1String(row.affectingKey)});
    });
}
