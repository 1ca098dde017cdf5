/*
 * Turns a document record into the dictionary described in the header. documentMembers builds what
 * both forms share; toJSONObject and toJSONObjectForPasteboard then add the asset objects, which
 * differ only in the AssetPlace they are given, and finished makes the result JSON compatible. The
 * put helpers leave a key out when its value is absent. The only shared state is the web server
 * lookup, which is guarded by a mutex and used just for the links of the plain form.
 */
#include "Import/document-json-form.h"

#include "Database/Assets/asset-info.h"
#include "Database/Assets/asset-url.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/json-compatible.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/uid.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-types.h"

#include <QDateTime>
#include <QVariantList>
#include <mutex>

namespace K = DocumentJSONKey;

namespace {

std::mutex serverLock;
std::function<DocumentJSONWebServer(const VqStorageDocument &)> serverLookup; // serverLock

DocumentJSONWebServer webServer(const VqStorageDocument &library)
{
    // The function is copied under the lock and called after its release, so a slow lookup holds
    // up nobody and a lookup that itself calls setDocumentJSONWebServer cannot deadlock on the
    // non-recursive mutex.
    std::function<DocumentJSONWebServer(const VqStorageDocument &)> lookup;
    {
        std::lock_guard guard(serverLock);
        lookup = serverLookup;
    }
    // The default value has port 0, which toJSONObject reads as having no link to give.
    return lookup ? lookup(library) : DocumentJSONWebServer {};
}

void putText(QVariantMap &object, const QString &key, const std::optional<QString> &text)
{
    // Only an absent text is left out; an empty one is still written.
    if (text)
        object.insert(key, *text);
}

void putDecimal(QVariantMap &object, const QString &key,
                const std::optional<platform::Decimal> &value)
{
    // Not-a-number is handled like an absent value, so no such text reaches the form.
    if (value && !value->isNaN())
        object.insert(key, value->toString());
}

std::optional<QString> formDateText(const std::optional<QDateTime> &date)
{
    // An invalid date gives no text, so putText drops the key instead of writing an empty date.
    if (!date || !date->isValid())
        return std::nullopt;
    const std::optional<QDateTime> day = platform::dayFolvara(*date);
    return day ? std::optional(vqISODateString(*day)) : std::nullopt;
}

// Where the asset objects of a form point their "url", "fileurl" and "path".
struct AssetPlace
{
    // Independent of fileUrl: the plain form puts a web server link here, the pasteboard form the
    // address of the local copy.
    std::optional<QString> url;
    std::optional<QUrl> fileUrl;
};

std::optional<QVariantMap> assetObject(const std::optional<QString> &assetUrl,
                                       const AssetPlace &place)
{
    // An asset address that yields no info gives no object at all, and putAsset then leaves the
    // whole key out.
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    // An unknown MIME type falls back to the generic "public.data", and an identifier without an
    // extension to "data", so both members are present in the object.
    const QString uti
        = platform::Qeb::utiForMIME(info->type).value_or(QStringLiteral("public.data"));
    QVariantMap object {
        {K::uti, uti},
        {K::ext, platform::Qeb::filenameExtensionForUTI(uti).value_or(QStringLiteral("data"))},
        {K::type, info->type},
        {K::sha1, info->checksum},
        {K::size, info->size},
    };
    putText(object, K::url, place.url);
    if (place.fileUrl && place.fileUrl->isLocalFile()) {
        object.insert(K::fileurl, place.fileUrl->toString(QUrl::FullyEncoded));
        object.insert(K::path, place.fileUrl->toLocalFile());
    }
    return object;
}

QVariantMap amountsObject(const DocumentSchema &document)
{
    // These are the normalized amounts, labelled with the default currency; amountsOriginalObject
    // gives the document's own figures with its own currency code.
    QVariantMap amounts;
    putDecimal(amounts, K::net, document.vqNetNormalized());
    putDecimal(amounts, K::gross, document.amountNormalized());
    putDecimal(amounts, K::tax, document.taxNormalized());
    amounts.insert(K::currency, document.defaultCurrencyCode());
    putDecimal(amounts, K::exchangeRate, document.exchangeRate());
    return amounts;
}

QVariantMap amountsOriginalObject(const DocumentSchema &document)
{
    QVariantMap amounts;
    putDecimal(amounts, K::net, document.vqNet());
    putDecimal(amounts, K::gross, document.gross());
    putDecimal(amounts, K::tax, document.tax());
    putText(amounts, K::currency, document.currencyCode());
    QVariantList details;
    for (const TaxDetail &detail : document.vqTaxDetailsList()) {
        details.append(QVariantMap {
            {K::percent, platform::Decimal::fromDouble(detail.percent).toString()},
            {K::value, platform::twoDigits(detail.amount).toString()},
        });
    }
    // Inserted even when the list is empty. The reader takes an empty list as a document without
    // tax details, while a missing one leaves its details alone.
    amounts.insert(K::taxDetails, details);
    return amounts;
}

// The members shared by both forms; the asset objects are the caller's.
QVariantMap documentMembers(const DocumentSchema &document, const QString &id)
{
    // Stands in for the creation date when the record has none, so "dateAdded" is written in
    // either case.
    const QDateTime now = QDateTime::currentDateTime();
    // "isPaid" is derived from the presence of a payment date. The reader does not look at it and
    // takes "datePayment" instead.
    QVariantMap object {
        {K::id, id},
        {K::isConfirmed, document.confirmed()},
        {K::isPaid, document.paymentDate().has_value()},
        {K::isMarked, document.star()},
        {K::isCredit, document.credit()},
        {K::isDocument, document.vqIsDocument()},
        {K::exportFileName, document.promisedFileName()},
    };
    putText(object, K::doctype, document.doctype());
    putText(object, K::title, document.title());
    // "reference" carries the record's name; the reader writes it back with setName.
    putText(object, K::reference, document.name());
    putText(object, K::notes, document.notes());
    putText(object, K::text, document.content());
    if (const auto category = document.vqCategory())
        object.insert(K::category, relatedRecordJSON(*category));
    if (const auto contact = document.vqContact())
        object.insert(K::contact, relatedRecordJSON(*contact));
    QVariantList tags;
    for (const auto &tag : document.vqTags())
        tags.append(relatedRecordJSON(*tag));
    // Written even without tags, because the reader leaves a document's tags untouched when this
    // list is missing.
    object.insert(K::tags, tags);
    putText(object, K::date, formDateText(document.date()));
    putText(object, K::datePayment, formDateText(document.paymentDate()));
    object.insert(K::dateAdded, vqISODateString(document.dateCreated().value_or(now)));
    object.insert(K::amounts, amountsObject(document));
    object.insert(K::amountsOriginal, amountsOriginalObject(document));
    putText(object, K::iban, document.iban());
    putText(object, K::assetUrl, document.vqAsset());
    putText(object, K::assetUrlOriginal, document.vqAssetOriginal());
    return object;
}

QVariantMap finished(const QVariantMap &object)
{
    // A result that is not a dictionary becomes an empty one, so callers get a map in either case.
    const QVariant compatible = vqJSONCompatible(object);
    return compatible.typeId() == QMetaType::QVariantMap ? compatible.toMap() : QVariantMap {};
}

void putAsset(QVariantMap &object, const QString &key, const std::optional<QString> &assetUrl,
              const AssetPlace &place)
{
    if (const auto asset = assetObject(assetUrl, place))
        object.insert(key, *asset);
}

} // namespace

QVariantMap relatedRecordJSON(const BaseSchema &record)
{
    return {
        {K::id, record.uid() ? QVariant(*record.uid()) : vqJSONNull()},
        {K::title, record.title() ? QVariant(*record.title()) : vqJSONNull()},
    };
}

QVariantMap toJSONObject(const DocumentSchema &document)
{
    // Fixed once, because the "id" member and the asset link must carry the same value even when
    // the record has no uid and one is made up here.
    const QString id = document.uid().value_or(vqUUID());
    QVariantMap object = documentMembers(document, id);
    if (const auto library = document.vqLibrary()) {
        const DocumentJSONWebServer server = webServer(*library);
        const QString link = QStringLiteral("http://127.0.0.1:%1/asset/%2")
                                 .arg(server.port)
                                 .arg(QString::fromUtf8(QUrl::toPercentEncoding(id)));
        const auto withQuery = [&](QStringList items) -> std::optional<QString> {
            // No server listens (turned off, or it failed to start): no link, rather than
            // one that leads nowhere; the asset's file address stays.
            if (server.port <= 0)
                return std::nullopt;
            // The token goes in front of the other items: token "t" with the original gives
            // "?token=t&original=true". With neither, the link has no query at all.
            if (!server.token.isEmpty())
                items.prepend(QStringLiteral("token=")
                              + QString::fromUtf8(QUrl::toPercentEncoding(server.token)));
            return items.isEmpty() ? link : link + u'?' + items.join(u'&');
        };
        putAsset(object, K::asset, document.vqAsset(),
                 {withQuery({}), assetFileUrl(library, document.vqAsset())});
        putAsset(object, K::assetOriginal, document.vqAssetOriginal(),
                 {withQuery({QStringLiteral("original=true")}),
                  assetFileUrl(library, document.vqAssetOriginal())});
    }
    return finished(object);
}

std::optional<QVariantMap> toJSONObject(const BaseSchema &record)
{
    // The argument is now a DocumentSchema, so overload resolution picks the document form and
    // this function does not call itself.
    if (const auto *document = dynamic_cast<const DocumentSchema *>(&record))
        return toJSONObject(*document);
    if (dynamic_cast<const CategorySchema *>(&record)
        || dynamic_cast<const ContactSchema *>(&record) || dynamic_cast<const TagSchema *>(&record))
        return relatedRecordJSON(record);
    return std::nullopt;
}

QVariantMap toJSONObjectForPasteboard(const DocumentSchema &document,
                                      const std::optional<QUrl> &localAssetUrl,
                                      const std::optional<QUrl> &localAssetOriginalUrl)
{
    QVariantMap object = documentMembers(document, document.uid().value_or(vqUUID()));
    const auto place = [](const std::optional<QUrl> &local) {
        AssetPlace result;
        // "url", "fileurl" and "path" all lead to this one file. Anything but a local file address
        // leaves the place empty; the asset object is still written with its type, checksum and
        // size.
        if (local && local->isLocalFile()) {
            result.url = local->toString(QUrl::FullyEncoded);
            result.fileUrl = local;
        }
        return result;
    };
    putAsset(object, K::asset, document.vqAsset(), place(localAssetUrl));
    putAsset(object, K::assetOriginal, document.vqAssetOriginal(), place(localAssetOriginalUrl));
    return finished(object);
}

void setDocumentJSONWebServer(
    std::function<DocumentJSONWebServer(const VqStorageDocument &library)> lookup)
{
    // Takes the same lock as webServer. A lookup already running is not disturbed, since it works
    // on its own copy.
    std::lock_guard guard(serverLock);
    serverLookup = std::move(lookup);
}
