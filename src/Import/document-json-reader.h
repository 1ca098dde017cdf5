#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

class DocumentSchema;

// Applying a document JSON object (document-json-form.h) to a document: the inverse of the
// writer, but lenient about older and simpler shapes (a category or contact as a title text,
// tags as title texts, tax details as [rate, amount] pairs, an asset object with inline "data").
// Values of the wrong kind are passed over; nothing throws and nothing is saved.
//
// The object usually comes from outside (a file, the pasteboard, a script), so the asset
// sources are read within DocumentJSONSourceLimits: local files only when they are regular
// files, remote addresses only over http(s) with a time-out, and never more than a size cap.
// An asset URL text in the object is never taken over: the files are always stored anew from
// their bytes, so an object cannot point a document at a file that is not in its library.
//
// On the document's context queue; asset sources are read synchronously on that thread.

struct DocumentJSONSourceLimits
{
    // The largest file an asset object may bring in, by any source.
    qint64 maximumBytes = qint64(512) << 20;
    // Whether "fileurl", "path" and file "url" sources are read at all.
    bool allowLocalFiles = true;
    // A remote read ends after this pause without data, or after this long in all.
    std::chrono::milliseconds requestTimeout {30000};
    std::chrono::milliseconds resourceTimeout {120000};
};

// Applies `object`. With `isDuplicate` (the document already existed) the "onDuplicate…"
// directives apply and "dateAdded" is not taken. A document locked by revision safety is left
// unchanged (with a warning); the answer is false then, and after "onDuplicateSkip".
bool fromJSONObject(DocumentSchema &document, const QVariantMap &object, bool isDuplicate,
                    const DocumentJSONSourceLimits &limits = {});

// The bytes, name ("unnamed" without one) and MIME type of an asset object, handed to
// `setAsset` at most once: from "data" (bytes, or base64 text), else the first of "fileurl",
// "path" and "url" that yields bytes. Without bytes, a warning "No asset data found for …".
using DocumentJSONAssetSink = std::function<void(const QByteArray &data, const QString &name,
                                                 const std::optional<QString> &mimeType)>;
void processAssetFromJSON(const QVariantMap &asset, const DocumentJSONAssetSink &setAsset,
                          const DocumentJSONSourceLimits &limits = {});
