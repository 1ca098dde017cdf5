// The record JSON form of each record kind: its "_type" and the keys beyond the common ones,
// in key order. The key lists are a contract with the transaction log and the web application:
// a key is renamed or dropped only together with its readers.
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/document-type-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/record-json.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"

#include <array>

using Form = VqRecordJSONForm;

namespace {

// Categories, document types and tags carry the common keys only (a document type's "mode"
// stays on the machine).
constexpr std::span<const VqRecordJSONField> noFields;

using ContactKeys = ContactSchema::Keys;
// The first name is the external key, the second the stored attribute, and they may differ: "tags"
// is read from tagsJson. As a scalar, "dueDays" is written as a number even when unset, while an
// unset text gives null.
constexpr VqRecordJSONField contactFields[] = {
    {u"address", ContactKeys::address, Form::text},
    {u"category", ContactKeys::category, Form::text},
    {u"country", ContactKeys::country, Form::text},
    {u"doctype", ContactKeys::doctype, Form::text},
    {u"dueDays", ContactKeys::dueDays, Form::integer},
    {u"email", ContactKeys::email, Form::text},
    {u"iban", ContactKeys::iban, Form::text},
    {u"phone", ContactKeys::phone, Form::text},
    {u"tags", ContactKeys::tagsJson, Form::tagMap},
    {u"vatId", ContactKeys::vatId, Form::text},
    {u"website", ContactKeys::website, Form::text},
};

// Without "net" and "taxDetails", which are derived (see DocumentSchema::toJsonRecord), and
// without the machine's working state (content, due date, errors, exchange rate, import group,
// fingerprint, status).
using DocumentKeys = DocumentSchema::Keys;
// Read by both toJsonRecord and vqAppendJsonRecord, so an entry added here reaches the dictionary
// and the text alike. A key must not repeat a common or derived one: the dictionary would keep
// only the last value, while the text would hold the key twice. The table also needs static
// storage, because the text writer recognises a kind's cached plan by the table's address.
constexpr VqRecordJSONField documentFields[] = {
    {u"amount", DocumentKeys::amount, Form::number},
    {u"asset", DocumentKeys::asset, Form::text},
    {u"assetOriginal", DocumentKeys::assetOriginal, Form::text},
    {u"busy", DocumentKeys::busy, Form::boolean},
    {u"category", DocumentKeys::category, Form::text},
    {u"confirmed", DocumentKeys::confirmed, Form::boolean},
    {u"contact", DocumentKeys::contact, Form::text},
    {u"credit", DocumentKeys::credit, Form::boolean},
    {u"currency", DocumentKeys::currencyCode, Form::text},
    {u"date", DocumentKeys::date, Form::dayNumber},
    {u"doctype", DocumentKeys::doctype, Form::text},
    {u"gross", DocumentKeys::gross, Form::number},
    {u"iban", DocumentKeys::iban, Form::text},
    {u"ocr", DocumentKeys::ocr, Form::boolean},
    {u"paymentDate", DocumentKeys::paymentDate, Form::dayNumber},
    {u"reference", DocumentKeys::reference, Form::text},
    {u"star", DocumentKeys::star, Form::boolean},
    {u"tags", DocumentKeys::tagsJson, Form::tagMap},
    {u"tax", DocumentKeys::tax, Form::number},
    {u"url", DocumentKeys::urlString, Form::text},
};

using LocalKeys = LocalSchema::Keys;
// The Boolean and integer entries never give null, so a reader cannot tell an unset option from
// false or 0. "lTemplate" holds bytes and goes out as base64 without padding: the single byte 0x4D
// becomes "TQ", not "TQ==".
constexpr VqRecordJSONField localFields[] = {
    {u"lDashboardAmountsNet", LocalKeys::lDashboardAmountsNet, Form::boolean},
    {u"lExportCSV", LocalKeys::lExportCSV, Form::boolean},
    {u"lExportColumns", LocalKeys::lExportColumns, Form::text},
    {u"lExportCreateFolder", LocalKeys::lExportCreateFolder, Form::boolean},
    {u"lExportCreatePlaceholderPDF", LocalKeys::lExportCreatePlaceholderPDF, Form::boolean},
    {u"lExportDATEV", LocalKeys::lExportDATEV, Form::boolean},
    {u"lExportFileName", LocalKeys::lExportFileName, Form::text},
    {u"lExportJSON", LocalKeys::lExportJSON, Form::boolean},
    {u"lExportOriginal", LocalKeys::lExportOriginal, Form::boolean},
    {u"lExportPDF", LocalKeys::lExportPDF, Form::boolean},
    {u"lExportPDFDuplex", LocalKeys::lExportPDFDuplex, Form::boolean},
    {u"lExportPDFFormatted", LocalKeys::lExportPDFFormatted, Form::boolean},
    {u"lExportPDFMode", LocalKeys::lExportPDFMode, Form::integer},
    {u"lExportShowDestination", LocalKeys::lExportShowDestination, Form::boolean},
    {u"lExportSign", LocalKeys::lExportSign, Form::boolean},
    {u"lExportXLS", LocalKeys::lExportXLS, Form::boolean},
    {u"lExportXLSGrouped", LocalKeys::lExportXLSGrouped, Form::boolean},
    {u"lExportZIP", LocalKeys::lExportZIP, Form::boolean},
    {u"lReportAttach", LocalKeys::lReportAttach, Form::boolean},
    {u"lReportAttachFormatted", LocalKeys::lReportAttachFormatted, Form::boolean},
    {u"lReportColumns", LocalKeys::lReportColumns, Form::text},
    {u"lReportLandscape", LocalKeys::lReportLandscape, Form::boolean},
    {u"lReportSign", LocalKeys::lReportSign, Form::boolean},
    {u"lReportSum", LocalKeys::lReportSum, Form::boolean},
    {u"lReportTitle", LocalKeys::lReportTitle, Form::text},
    {u"lShowArchived", LocalKeys::lShowArchived, Form::boolean},
    {u"lTemplate", LocalKeys::lTemplate, Form::base64Text},
};

// Without "sTaxRates", which is decoded (see SettingsSchema::toJsonRecord).
using SettingsKeys = SettingsSchema::Keys;
// "sImportDateRecent" stays in single precision, and a value that is not finite becomes null. The
// other numbers here are integers, and the rest are Booleans or texts.
constexpr VqRecordJSONField settingsFields[] = {
    {u"sCountry", SettingsKeys::sCountry, Form::text},
    {u"sCurrency", SettingsKeys::sCurrency, Form::text},
    {u"sDefaultDoctype", SettingsKeys::sDefaultDoctype, Form::text},
    {u"sDidMigrateFromPlist", SettingsKeys::sDidMigrateFromPlist, Form::boolean},
    {u"sDuplicateDetection", SettingsKeys::sDuplicateDetection, Form::boolean},
    {u"sExchangeRate", SettingsKeys::sExchangeRate, Form::boolean},
    {u"sFeatureClassification", SettingsKeys::sFeatureClassification, Form::boolean},
    {u"sFeatureCurrency", SettingsKeys::sFeatureCurrency, Form::boolean},
    {u"sFeatureDateFormatMDY", SettingsKeys::sFeatureDateFormatMDY, Form::boolean},
    {u"sFeatureIdentifier", SettingsKeys::sFeatureIdentifier, Form::boolean},
    {u"sFeaturePages", SettingsKeys::sFeaturePages, Form::integer},
    {u"sFeaturePlainNumbers", SettingsKeys::sFeaturePlainNumbers, Form::boolean},
    {u"sFinancialYearDay", SettingsKeys::sFinancialYearDay, Form::integer},
    {u"sFinancialYearMonth", SettingsKeys::sFinancialYearMonth, Form::integer},
    {u"sImportDateRecent", SettingsKeys::sImportDateRecent, Form::float32},
    {u"sJournalViewPerYear", SettingsKeys::sJournalViewPerYear, Form::integer},
    {u"sPaymentDateSignificant", SettingsKeys::sPaymentDateSignificant, Form::boolean},
    {u"sReferenceCounter", SettingsKeys::sReferenceCounter, Form::integer},
    {u"sReverseCharge", SettingsKeys::sReverseCharge, Form::text},
    {u"sRevisionSafetyMode", SettingsKeys::sRevisionSafetyMode, Form::integer},
    {u"sSepaDebitorBIC", SettingsKeys::sSepaDebitorBIC, Form::text},
    {u"sSepaDebitorIBAN", SettingsKeys::sSepaDebitorIBAN, Form::text},
    {u"sSepaDebitorName", SettingsKeys::sSepaDebitorName, Form::text},
    {u"sShowBank", SettingsKeys::sShowBank, Form::boolean},
    {u"sShowCategory", SettingsKeys::sShowCategory, Form::boolean},
    {u"sShowContact", SettingsKeys::sShowContact, Form::boolean},
    {u"sShowID", SettingsKeys::sShowID, Form::boolean},
    {u"sShowNotes", SettingsKeys::sShowNotes, Form::boolean},
    {u"sShowPayment", SettingsKeys::sShowPayment, Form::boolean},
    {u"sShowReference", SettingsKeys::sShowReference, Form::boolean},
    {u"sShowTag", SettingsKeys::sShowTag, Form::boolean},
    {u"sShowTax", SettingsKeys::sShowTax, Form::boolean},
    {u"sShowTitle", SettingsKeys::sShowTitle, Form::boolean},
    {u"sTemplateBankReason", SettingsKeys::sTemplateBankReason, Form::text},
    {u"sTemplateExport", SettingsKeys::sTemplateExport, Form::text},
    {u"sTemplatePDFBottomLeft", SettingsKeys::sTemplatePDFBottomLeft, Form::text},
    {u"sTemplatePDFBottomRight", SettingsKeys::sTemplatePDFBottomRight, Form::text},
    {u"sTemplatePDFTopLeft", SettingsKeys::sTemplatePDFTopLeft, Form::text},
    {u"sTemplatePDFTopRight", SettingsKeys::sTemplatePDFTopRight, Form::text},
    {u"sTemplateReference", SettingsKeys::sTemplateReference, Form::text},
};

} // namespace

// Gives an empty dictionary without even "_id" and "_type". That differs from nullopt, with which
// the kinds below answer for a record without uid.
std::optional<QVariantMap> BaseSchema::toJsonRecord() const
{
    return QVariantMap();
}

std::optional<QVariantMap> CategorySchema::toJsonRecord() const
{
    // The warning about a missing uid carries the source location of this call, taken from a
    // default argument. Moving the call into a shared helper would make every kind report the
    // helper's location instead. With no further fields the form has ten keys: "_id", "_type" and
    // the eight common ones.
    return vqRecordJSONForm(*this, u"category", noFields);
}

std::optional<QVariantMap> DocumentTypeSchema::toJsonRecord() const
{
    // Here "doctype" is the value of "_type"; in contacts and documents the same word is a key
    // holding a text.
    return vqRecordJSONForm(*this, u"doctype", noFields);
}

std::optional<QVariantMap> TagSchema::toJsonRecord() const
{
    return vqRecordJSONForm(*this, u"tag", noFields);
}

std::optional<QVariantMap> ContactSchema::toJsonRecord() const
{
    // The common keys are inserted first and the contact's eleven after them, which makes 21 keys
    // in all.
    return vqRecordJSONForm(*this, u"contact", contactFields);
}

namespace {

// The single source of the computed entries for both document outputs. The keys must stay
// literals: the text writer compares their addresses to decide whether its cached plan still fits,
// so keys built at run time would defeat that check. A missing or not-a-number net becomes null,
// and a not-a-number tax detail keeps its key with null.
std::array<VqRecordJSONEntry, 2> derivedDocumentEntries(const DocumentSchema &document)
{
    return {{{u"net", vqRecordJSONNumber(document.vqNet())},
             {u"taxDetails", vqRecordJSONNumbers(document.vqTaxDetailsTypescript())}}};
}

} // namespace

// The stored fields come first, then the computed ones, 32 keys in all. Without a uid the result
// is nullopt and the computed values are not worked out.
std::optional<QVariantMap> DocumentSchema::toJsonRecord() const
{
    std::optional<QVariantMap> form = vqRecordJSONForm(*this, u"doc", documentFields);
    if (form) {
        for (const VqRecordJSONEntry &entry : derivedDocumentEntries(*this))
            form->insert(entry.key.toString(), entry.value);
    }
    return form;
}

// Writes the same entries as toJsonRecord straight into the text, sorted by key, so "net" lands
// between "name" and "notes", and "tax" before "taxDetails". No separator follows the object; a
// caller writing several records adds its own. Without a uid it returns false and leaves `out` as
// it was, though the computed entries have by then been evaluated.
bool DocumentSchema::vqAppendJsonRecord(std::string &out) const
{
    return vqAppendRecordJSON(out, *this, u"doc", documentFields, derivedDocumentEntries(*this));
}

// The column lists go out as their stored text, not decoded as the tax rates of the settings are.
std::optional<QVariantMap> LocalSchema::toJsonRecord() const
{
    return vqRecordJSONForm(*this, u"local", localFields);
}

std::optional<QVariantMap> SettingsSchema::toJsonRecord() const
{
    std::optional<QVariantMap> form = vqRecordJSONForm(*this, u"settings", settingsFields);
    // A form without uid stays nullopt; adding the rates regardless would dereference an empty
    // optional.
    if (form) {
        QVariantMap rates;
        // Each rate is stored under its percent text, so two rates with the same text would leave
        // only the later one.
        for (const auto &[percent, rate] : vqTaxRatesTypescript())
            rates.insert(percent, vqTaxRateJSON(rate));
        // Inserted even when there are no rates, as an empty object, so that the key is always
        // present.
        form->insert(QStringLiteral("sTaxRates"), rates);
    }
    return form;
}
