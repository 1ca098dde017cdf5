/*
 * Builds the three JSON envelopes that describe one set of documents on the pasteboard.
 * vqPasteboardEnvelopes walks the documents once, reads contact, category and file URL a single
 * time per document and feeds them to firstGeneration and secondGeneration, while the third form
 * comes from toJSONObjectForPasteboard. Small helpers give the older forms their fixed way of
 * writing missing values. Each list of items is then wrapped in the header fields of its
 * generation and turned into text.
 */
#include "Database/Pasteboard/pasteboard-envelopes.h"

#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Import/document-json-form.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/app-info.h"
#include "Libs/Extensions/json-writer.h"

#include <QVariantList>

namespace {

// The older generations write a missing text, amount or date as the empty text, an amount as
// the text of its decimal and a date as the JSON text writer writes dates.
QVariant text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QVariant amount(const std::optional<platform::Decimal> &value)
{
    return value ? value->toString() : QString();
}

QVariant date(const std::optional<QDateTime> &value)
{
    return value ? QVariant(*value) : QVariant(QString());
}

// Unlike the other fields of the older forms, a missing uid is written as JSON null, not as the
// empty text.
QVariant uid(const DocumentSchema &document)
{
    return document.uid() ? QVariant(*document.uid()) : QVariant::fromValue(nullptr);
}

// The URL is percent-encoded, so a space in a file name becomes %20. A document without a file URL
// gives the empty text.
QString fileUrlText(const std::shared_ptr<QKFolvaraLibrary> &library,
                    const DocumentSchema &document)
{
    const std::optional<QUrl> url = assetFileUrl(library, document.vqAsset());
    return url ? url->toString(QUrl::FullyEncoded) : QString();
}

// The title and uid of a contact or category, copied out once so that both older generations write
// the same values.
struct Related
{
    std::optional<QString> title;
    std::optional<QString> uid;
};

// Serves contacts and categories alike. A document without one yields two unset values, which
// text() later writes as empty texts, so the keys are still present.
template<class Record>
Related related(const std::shared_ptr<Record> &record)
{
    if (!record)
        return {};
    return {record->title(), record->uid()};
}

// The flat form: contact and category are plain texts next to their uids. "amounts" holds the
// normalized gross amount in the default currency, "documentAmounts" the document's own figures in
// its own currency.
QVariantMap firstGeneration(const DocumentSchema &document, const Related &contact,
                            const Related &category, const QString &url)
{
    return {
        {QStringLiteral("provider"), text(contact.title)},
        {QStringLiteral("providerUUID"), text(contact.uid)},
        {QStringLiteral("category"), text(category.title)},
        {QStringLiteral("categoryUUID"), text(category.uid)},
        {QStringLiteral("amounts"),
         QVariantMap {{QStringLiteral("gross"), amount(document.amountNormalized())},
                      {QStringLiteral("currency"), document.defaultCurrencyCode()}}},
        {QStringLiteral("documentAmounts"),
         QVariantMap {{QStringLiteral("gross"), amount(document.gross())},
                      {QStringLiteral("tax"), amount(document.tax())},
                      {QStringLiteral("currency"), text(document.currencyCode())}}},
        {QStringLiteral("date"), date(document.date())},
        {QStringLiteral("note"), text(document.notes())},
        {QStringLiteral("url"), url},
        {QStringLiteral("uuid"), uid(document)},
    };
}

// The nested form: contact, category and payment are objects of their own. The document's own
// figures sit in "original" inside "amounts", beside the normalized ones and the exchange rate.
// "paid" is derived from the payment date alone, so a document without that date gets false and an
// empty date text.
QVariantMap secondGeneration(const DocumentSchema &document, const Related &contact,
                             const Related &category, const QString &url)
{
    // The amounts become texts here as well, so each decimal in this form is written the same way.
    QVariantMap taxDetails;
    const QMap<QString, platform::Decimal> details = document.vqTaxDetailsObject();
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        taxDetails.insert(it.key(), it.value().toString());
    const QVariantMap original {
        {QStringLiteral("net"), amount(document.vqNet())},
        {QStringLiteral("gross"), amount(document.gross())},
        {QStringLiteral("tax"), amount(document.tax())},
        {QStringLiteral("currency"), text(document.currencyCode())},
        {QStringLiteral("taxDetails"), taxDetails},
    };
    return {
        {QStringLiteral("provider"),
         QVariantMap {{QStringLiteral("title"), text(contact.title)},
                      {QStringLiteral("uuid"), text(contact.uid)}}},
        {QStringLiteral("category"),
         QVariantMap {{QStringLiteral("title"), text(category.title)},
                      {QStringLiteral("uuid"), text(category.uid)}}},
        {QStringLiteral("amounts"),
         QVariantMap {{QStringLiteral("net"), amount(document.vqNetNormalized())},
                      {QStringLiteral("tax"), amount(document.taxNormalized())},
                      {QStringLiteral("gross"), amount(document.amountNormalized())},
                      {QStringLiteral("currency"), document.defaultCurrencyCode()},
                      {QStringLiteral("exchangeRate"), amount(document.exchangeRate())},
                      {QStringLiteral("original"), original}}},
        {QStringLiteral("tags"), QVariant(document.vqTagsUIDList()).toList()},
        {QStringLiteral("payment"),
         QVariantMap {{QStringLiteral("paid"), document.paymentDate().has_value()},
                      {QStringLiteral("date"), date(document.paymentDate())}}},
        {QStringLiteral("reference"), text(document.name())},
        {QStringLiteral("date"), date(document.date())},
        {QStringLiteral("note"), text(document.notes())},
        {QStringLiteral("url"), url},
        {QStringLiteral("uuid"), uid(document)},
    };
}

} // namespace

VqPasteboardEnvelopes
vqPasteboardEnvelopes(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                      QKFolvaraLibrary &library)
{
    const std::shared_ptr<QKFolvaraLibrary> shared = library.sharedLibrary();
    QVariantList items1;
    QVariantList items2;
    QVariantList items3;
    // The document count is an upper bound, since null entries are skipped.
    items1.reserve(qsizetype(documents.size()));
    items2.reserve(qsizetype(documents.size()));
    items3.reserve(qsizetype(documents.size()));
    for (const std::shared_ptr<DocumentSchema> &document : documents) {
        // A null entry is left out of all three lists, which keeps them parallel: A, null, B gives
        // two items in each, with B second.
        if (!document)
            continue;
        const Related contact = related(document->vqContact());
        const Related category = related(document->vqCategory());
        // The two older forms share this one URL; the newest takes two promised URLs instead, one
        // for the file and one for the original.
        const QString url = fileUrlText(shared, *document);
        items1.append(firstGeneration(*document, contact, category, url));
        items2.append(secondGeneration(*document, contact, category, url));
        items3.append(
            toJSONObjectForPasteboard(*document, vqAssetPromisedFileUrl(library, *document),
                                      vqAssetOriginalPromisedFileUrl(library, *document)));
    }
    VqPasteboardEnvelopes envelopes;
    // The first generation has no version or creator, only its items. With no documents, each
    // envelope is still written, with an empty list.
    envelopes.r1 = vqJSONData(QVariantMap {{QStringLiteral("items"), items1}});
    // The version is a number in this envelope, while the newest one writes its "apiVersion" as
    // text.
    envelopes.r2 = vqJSONData(QVariantMap {
        {QStringLiteral("creator"), vqAppName() + QLatin1Char(' ') + vqAppVersion()},
        {QStringLiteral("version"), 2},
        {QStringLiteral("items"), items2},
    });
    envelopes.r3 = vqJSONData(QVariantMap {
        {QStringLiteral("creator"), vqAppName()},
        {QStringLiteral("creatorVersion"), vqAppVersion()},
        {QStringLiteral("apiVersion"), QStringLiteral("1.0")},
        {QStringLiteral("type"), QStringLiteral("folvara")},
        {QStringLiteral("id"), library.uid()},
        {QStringLiteral("items"), items3},
    });
    return envelopes;
}
