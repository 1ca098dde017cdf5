#include "TreeObjects/document-drop-payload.h"

#include "Libs/Extensions/pasteboard-types.h"
#include "Platform/Archive/property-list.h"

#include <QMimeData>

QStringList qkDocumentUidsFromPasteboard(const QMimeData &data, const QString &libraryUid)
{
    QStringList uids;
    if (libraryUid.isEmpty() || !data.hasFormat(PasteboardType::vqFolvara3))
        return uids;
    QVariant payload;
    try {
        payload = platform::propertyListFromData(data.data(PasteboardType::vqFolvara3));
    } catch (const std::exception &) {
        return uids; // not a property list: nothing of ours
    }
    if (payload.typeId() != QMetaType::QVariantMap)
        return uids;
    const QVariantMap dictionary = payload.toMap();
    const QVariant id = dictionary.value(QStringLiteral("id"));
    if (id.typeId() != QMetaType::QString || id.toString() != libraryUid)
        return uids;
    const QVariant items = dictionary.value(QStringLiteral("items"));
    if (items.typeId() != QMetaType::QVariantList)
        return uids;
    for (const QVariant &item : items.toList()) {
        const QVariant uid = item.toMap().value(QStringLiteral("id"));
        if (uid.typeId() == QMetaType::QString && !uid.toString().isEmpty())
            uids.append(uid.toString());
    }
    return uids;
}
