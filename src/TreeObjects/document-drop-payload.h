#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// The document uids of a drag's payload of the application's own document type, as the
// pasteboard reader reads it (PasteboardType::vqFolvara3: {"id": library uid, "items": [{"id":
// uid, ...}]}, a property list or JSON text).
// Only a payload of the library `libraryUid` counts; another library's, a malformed one or an
// item without a text "id" gives nothing. Any thread.
QStringList qkDocumentUidsFromPasteboard(const QMimeData &data, const QString &libraryUid);
