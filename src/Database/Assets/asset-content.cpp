/*
 * Builds the description of an asset from bytes in memory or from a file, and turns it into a JSON
 * map and back. Both builders use the generic MIME type when none is known, and take the checksum
 * from the shared text helpers.
 */
#include "Database/Assets/asset-content.h"

#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-decode.h"
#include "Platform/Files/file-io.h"
#include "Platform/QebKit/qeb-types.h"

QVariantMap assetContentJson(const AssetContent &content)
{
    return {{QStringLiteral("size"), content.size},
            {QStringLiteral("type"), content.type},
            {QStringLiteral("name"), content.name},
            {QStringLiteral("checksum"), content.checksum}};
}

AssetContent assetContentFromJson(const QVariant &json)
{
    const QVariantMap object = vqJSONAsObject(json);
    return {.size = vqJSONRequiredInteger(object, QStringLiteral("size")),
            .type = vqJSONRequiredText(object, QStringLiteral("type")),
            .name = vqJSONRequiredText(object, QStringLiteral("name")),
            .checksum = vqJSONRequiredText(object, QStringLiteral("checksum"))};
}

AssetContent assetContentForData(QByteArrayView data, const std::optional<QString> &name,
                                 const std::optional<QString> &type)
{
    // Only an absent type is replaced: an empty text passed as the type stays empty.
    return {.size = data.size(),
            .type = type.value_or(genericDataMimeType.toString()),
            .name = name.value_or(QString()),
            .checksum = dataChecksumText(data)};
}

AssetContent assetContentForFile(const QUrl &url)
{
    // The local path serves the size alone; type, name and checksum are taken from the URL.
    const QString path = url.toLocalFile();
    AssetContent content;
    content.type = platform::Qeb::mimeForURL(url).value_or(genericDataMimeType.toString());
    content.name = url.fileName();
    content.checksum = fileChecksum(url);
    content.size = platform::fileSize(path);
    return content;
}
