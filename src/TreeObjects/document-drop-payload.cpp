/*
 * Reads the document uids from a drag, in payload order and with duplicates kept, after checking
 * that the payload belongs to the given library.
 */
#include "TreeObjects/document-drop-payload.h"

#include "Database/Pasteboard/pasteboard-helper.h"

QStringList qkDocumentUidsFromPasteboard(const QMimeData &data, const QString &libraryUid)
{
    QStringList uids;
    const std::optional<VqOwnPasteboardPayload> payload = PasteboardHelper::ownPayload(&data);
    // An empty library uid is refused outright, since it would otherwise match a payload whose id
    // is empty too.
    if (libraryUid.isEmpty() || !payload || payload->id != libraryUid || !payload->items)
        return uids;
    for (const QVariant &item : *payload->items) {
        // An item that is not a map yields an invalid value here and is skipped, as is a numeric
        // id, which is not converted to text.
        const QVariant uid = item.toMap().value(QStringLiteral("id"));
        if (uid.typeId() == QMetaType::QString && !uid.toString().isEmpty())
            uids.append(uid.toString());
    }
    return uids;
}
