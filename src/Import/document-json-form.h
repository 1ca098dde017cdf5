#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

class BaseSchema;
class DocumentSchema;
class VqStorageDocument;

// The document JSON form: the one interchange dictionary of a document that exports, the
// Duplicate action, the scripts, the pasteboard and the scripting commands share. Values are
// only texts, Booleans, numbers, arrays and dictionaries, so the caller may serialise it as JSON
// or as a property list. Amounts are decimal texts ("12.5"), never numbers; dates are
// local wall-clock texts with a literal "Z" (vqISODateString). Absent values are left out.
//
// Everything here reads the record and runs on its context's queue.

// The member names of the form (and of the reader's extra shapes), in one place.
namespace DocumentJSONKey {
inline const QString id = QStringLiteral("id");
inline const QString title = QStringLiteral("title");
inline const QString reference = QStringLiteral("reference");
inline const QString notes = QStringLiteral("notes");
inline const QString text = QStringLiteral("text");
inline const QString doctype = QStringLiteral("doctype");
inline const QString isConfirmed = QStringLiteral("isConfirmed");
inline const QString isPaid = QStringLiteral("isPaid");
inline const QString isMarked = QStringLiteral("isMarked");
inline const QString isCredit = QStringLiteral("isCredit");
inline const QString isDocument = QStringLiteral("isDocument");
inline const QString date = QStringLiteral("date");
inline const QString datePayment = QStringLiteral("datePayment");
inline const QString dateAdded = QStringLiteral("dateAdded");
inline const QString amounts = QStringLiteral("amounts");
inline const QString amountsOriginal = QStringLiteral("amountsOriginal");
inline const QString net = QStringLiteral("net");
inline const QString gross = QStringLiteral("gross");
inline const QString tax = QStringLiteral("tax");
inline const QString currency = QStringLiteral("currency");
inline const QString exchangeRate = QStringLiteral("exchangeRate");
inline const QString taxDetails = QStringLiteral("taxDetails");
inline const QString percent = QStringLiteral("percent");
inline const QString value = QStringLiteral("value");
inline const QString category = QStringLiteral("category");
inline const QString contact = QStringLiteral("contact");
inline const QString provider = QStringLiteral("provider");
inline const QString tags = QStringLiteral("tags");
inline const QString asset = QStringLiteral("asset");
inline const QString assetOriginal = QStringLiteral("assetOriginal");
inline const QString assetUrl = QStringLiteral("assetUrl");
inline const QString assetUrlOriginal = QStringLiteral("assetUrlOriginal");
inline const QString exportFileName = QStringLiteral("exportFileName");
inline const QString name = QStringLiteral("name");
inline const QString data = QStringLiteral("data");
inline const QString fileurl = QStringLiteral("fileurl");
inline const QString path = QStringLiteral("path");
inline const QString url = QStringLiteral("url");
inline const QString uti = QStringLiteral("uti");
inline const QString mime = QStringLiteral("mime");
inline const QString ext = QStringLiteral("ext");
inline const QString type = QStringLiteral("type");
inline const QString sha1 = QStringLiteral("sha1");
inline const QString size = QStringLiteral("size");
inline const QString iban = QStringLiteral("iban");
inline const QString onDuplicateSkip = QStringLiteral("onDuplicateSkip");
inline const QString onDuplicateUnarchive = QStringLiteral("onDuplicateUnarchive");
inline const QString onDuplicateFlag = QStringLiteral("onDuplicateFlag");
inline const QString onDuplicateIncludeKeys = QStringLiteral("onDuplicateIncludeKeys");
inline const QString onDuplicateExcludeKeys = QStringLiteral("onDuplicateExcludeKeys");
} // namespace DocumentJSONKey

// The plain form. The asset objects point at the files inside the document's own library and
// at the addresses of its local web server; without a library they are left out.
QVariantMap toJSONObject(const DocumentSchema &document);

// The form of any record kind: a document's plain form, the related-record object of a
// category, contact or tag, nothing for other kinds.
std::optional<QVariantMap> toJSONObject(const BaseSchema &record);

// The pasteboard form: the asset objects point at the given local copies of the document's
// file and of its original (their "url", "fileurl" and "path" are left out without one).
QVariantMap toJSONObjectForPasteboard(const DocumentSchema &document,
                                      const std::optional<QUrl> &localAssetUrl,
                                      const std::optional<QUrl> &localAssetOriginalUrl);

// The related-record object of a category, contact or tag: "id" and "title", each the null
// object when the record has none (the document form drops those).
QVariantMap relatedRecordJSON(const BaseSchema &record);

// Where the local web server of a library hands out its document files: "/asset/<id>" with
// the query item "token" (and "original=true" for the original). Port 0 while the library has
// no server, -1 after its start failed; no token then.
struct DocumentJSONWebServer
{
    int port = 0;
    QString token;
};

// The program installs the lookup of a library's server once; without one every library has
// port 0. Any thread.
void setDocumentJSONWebServer(
    std::function<DocumentJSONWebServer(const VqStorageDocument &library)> lookup);
