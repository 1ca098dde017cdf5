#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// The document uids of a drag's payload of the application's own document type
// (PasteboardType::vqFolvara3): a property list {"id": library uid, "items": [{"id": uid, ...}]}.
// Only a payload of the library `libraryUid` counts; another library's, a malformed one or an
// item without a text "id" gives nothing. Any thread.
QStringList qkDocumentUidsFromPasteboard(const QMimeData &data, const QString &libraryUid);
