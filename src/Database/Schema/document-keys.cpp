/*
 * Reads and writes a document's computed properties by their text names, with values passed as
 * QVariant. One constant table maps each key to a getter and, where writing is possible, a setter;
 * the three public functions look the key up there and call the entry. Values are converted on the
 * way in and out, and the setters run through the document's own methods, so that their rules and
 * follow-up work, such as asking for an exchange rate, also apply to access by key.
 */
#include "Database/Schema/document-keys.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/Extensions/decimal-from-any.h"

namespace {

// A missing value becomes an invalid QVariant, which vqDocumentComputedValue still reports as a
// known key.
template<class T>
QVariant variantOf(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// An invalid or null variant means no text, which setVqCurrencyCode takes as a request for the
// default currency.
std::optional<QString> textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
}

// Only a real QDateTime is taken. Any other type, a date written as text included, gives nothing,
// and the setters that use this then clear their date.
std::optional<QDateTime> dateOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QDateTime ? std::optional(value.toDateTime())
                                                  : std::nullopt;
}

// The live tag records, each readable by key ("title") like any record.
QVariant tagRecords(const DocumentSchema &document)
{
    QVariantList records;
    // Stored as the base record pointer, so that a reader needs to know one pointer type and not
    // the tag class.
    for (const std::shared_ptr<TagSchema> &tag : document.vqTags())
        records.append(QVariant::fromValue(platform::ManagedObjectPtr(tag)));
    return records;
}

// Plain function pointers, so the lambdas in the table can't capture anything and must work on the
// document they are given. The getter is called without a check and must be present in each entry.
struct ComputedKey
{
    QStringView key;
    QVariant (*get)(const DocumentSchema &);
    void (*set)(DocumentSchema &, const QVariant &) = nullptr; // none: read-only
};

using D = DocumentSchema;

// To add a property, add a line here; the order doesn't matter, but of two entries with the same
// key only the first is found. Leaving out the second lambda makes a key read-only, as with
// "vqNet". Setters receive whatever variant the caller has, so each converts it first: "vqGross"
// accepts what vqDecimalNumberFromAny can read, while "grossMagic" passes the variant on, as
// setGrossMagic sorts out the types itself.
const ComputedKey computedKeys[] = {
    {u"defaultCurrencyCode", [](const D &d) { return QVariant(d.defaultCurrencyCode()); }},
    {u"vqIsDefaultCurrency", [](const D &d) { return QVariant(d.vqIsDefaultCurrency()); }},
    {u"currencyString", [](const D &d) { return variantOf(d.currencyString()); }},
    {u"vqCurrencyCode", [](const D &d) { return variantOf(d.vqCurrencyCode()); },
     [](D &d, const QVariant &v) { d.setVqCurrencyCode(textOf(v)); }},
    {u"vqDocType", [](const D &d) { return QVariant(d.vqDocType()); },
     [](D &d, const QVariant &v) { d.setVqDocType(v.toString()); }},
    {u"vqIsDocument", [](const D &d) { return QVariant(d.vqIsDocument()); },
     [](D &d, const QVariant &v) { d.setVqIsDocument(v.toBool()); }},
    {u"vqReadIsReceipt", [](const D &d) { return QVariant(d.vqReadIsReceipt()); }},
    {u"vqReadIsCredit", [](const D &d) { return variantOf(d.vqReadIsCredit()); }},
    {u"vqIsCredit", [](const D &d) { return QVariant(d.vqIsCredit()); },
     [](D &d, const QVariant &v) { d.setVqIsCredit(v.toBool()); }},
    {u"vqReadCurrencyCode", [](const D &d) { return variantOf(d.vqReadCurrencyCode()); }},
    {u"vqPaymentDate", [](const D &d) { return variantOf(d.vqPaymentDate()); },
     [](D &d, const QVariant &v) { d.setVqPaymentDate(dateOf(v)); }},
    {u"vqGross", [](const D &d) { return variantOf(d.vqGross()); },
     [](D &d, const QVariant &v) { d.setVqGross(vqDecimalNumberFromAny(v)); }},
    {u"vqNet", [](const D &d) { return variantOf(d.vqNet()); }},
    {u"vqReadNet", [](const D &d) { return variantOf(d.vqReadNet()); }},
    {u"vqReadTax", [](const D &d) { return variantOf(d.vqReadTax()); }},
    {u"amountNormalized", [](const D &d) { return variantOf(d.amountNormalized()); }},
    {u"vqNetNormalized", [](const D &d) { return variantOf(d.vqNetNormalized()); }},
    {u"taxNormalized", [](const D &d) { return variantOf(d.taxNormalized()); }},
    {u"signedNet", [](const D &d) { return variantOf(d.signedNet()); }},
    {u"signedTax", [](const D &d) { return variantOf(d.signedTax()); }},
    {u"signedAmount", [](const D &d) { return variantOf(d.signedAmount()); }},
    {u"signedGross", [](const D &d) { return variantOf(d.signedGross()); }},
    {u"signedNetNormalized", [](const D &d) { return variantOf(d.signedNetNormalized()); }},
    {u"signedTaxNormalized", [](const D &d) { return variantOf(d.signedTaxNormalized()); }},
    {u"signedAmountNormalized", [](const D &d) { return variantOf(d.signedAmountNormalized()); }},
    {u"grossMagic", [](const D &d) { return d.grossMagic(); },
     [](D &d, const QVariant &v) { d.setGrossMagic(v); }},
    {u"taxString", [](const D &d) { return variantOf(d.taxString()); }},
    {u"grossString", [](const D &d) { return variantOf(d.grossString()); }},
    {u"amountString", [](const D &d) { return variantOf(d.amountString()); }},
    {u"grossWithCurrencyString", [](const D &d) { return variantOf(d.grossWithCurrencyString()); }},
    {u"amountWithCurrencyString",
     [](const D &d) { return variantOf(d.amountWithCurrencyString()); }},
    {u"dayDate", [](const D &d) { return variantOf(d.dayDate()); },
     [](D &d, const QVariant &v) { d.setDayDate(dateOf(v)); }},
    {u"dateString", [](const D &d) { return variantOf(d.dateString()); }},
    {u"significantDate", [](const D &d) { return variantOf(d.significantDate()); }},
    {u"year", [](const D &d) { return QVariant(d.year()); }},
    {u"referenceNumber", [](const D &d) { return QVariant(d.referenceNumber()); }},
    {u"hasBankPaymentData", [](const D &d) { return QVariant(d.hasBankPaymentData()); }},
    {u"flagImage", [](const D &d) { return variantOf(d.flagImage()); }},
    {u"creditImage", [](const D &d) { return QVariant(d.creditImage()); }},
    {u"vqContactTitle", [](const D &d) { return variantOf(d.vqContactTitle()); }},
    {u"vqCategoryTitle", [](const D &d) { return variantOf(d.vqCategoryTitle()); }},
    {u"vqTags", [](const D &d) { return tagRecords(d); }},
    {u"vqTagsUIDList", [](const D &d) { return QVariant(d.vqTagsUIDList()); }},
    {u"vqTagsAsCommaSeparatedString",
     [](const D &d) { return QVariant(d.vqTagsAsCommaSeparatedString()); }},
    {u"promisedFileNameTorso", [](const D &d) { return QVariant(d.promisedFileNameTorso()); }},
    {u"promisedFileName", [](const D &d) { return QVariant(d.promisedFileName()); }},
    {u"vqIsLocked", [](const D &d) { return QVariant(d.vqIsLocked()); }},
    {u"vqIsNotLocked", [](const D &d) { return QVariant(d.vqIsNotLocked()); }},
};

// Compares the keys one by one, case included. The pointer leads into the constant table, so
// callers may keep it; null means that the key is not computed.
const ComputedKey *find(QStringView key)
{
    for (const ComputedKey &entry : computedKeys) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The two levels of empty differ: no optional means that the key is not in the table, while an
// optional with an invalid QVariant means a known key without a value, such as "vqNet" for a
// document without a gross.
std::optional<QVariant> vqDocumentComputedValue(const DocumentSchema &document, QStringView key)
{
    const ComputedKey *entry = find(key);
    return entry ? std::optional(entry->get(document)) : std::nullopt;
}

// False means that nothing was called, because the key is unknown or read-only;
// vqIsDocumentComputedKey tells the two apart. True means only that the setter ran: "vqGross" on a
// document that is no receipt returns true and changes nothing.
bool vqSetDocumentComputedValue(DocumentSchema &document, QStringView key, const QVariant &value)
{
    const ComputedKey *entry = find(key);
    if (!entry || !entry->set)
        return false;
    entry->set(document, value);
    return true;
}

// Also true for read-only keys, so it doesn't promise that vqSetDocumentComputedValue will accept
// the key.
bool vqIsDocumentComputedKey(QStringView key)
{
    return find(key) != nullptr;
}
