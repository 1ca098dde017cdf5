/*
 * Converts an asset's place and description to a JSON map and back, with the same six keys in both
 * directions.
 */
#include "Database/Assets/asset-info.h"

#include "Libs/Extensions/json-decode.h"

QVariantMap assetInfoJson(const AssetInfo &info)
{
    // The map sorts by key, so the order of the pairs here has no effect.
    return {{QStringLiteral("clientId"), info.clientId}, {QStringLiteral("index"), info.index},
            {QStringLiteral("size"), info.size},         {QStringLiteral("type"), info.type},
            {QStringLiteral("checksum"), info.checksum}, {QStringLiteral("name"), info.name}};
}

AssetInfo assetInfoFromJson(const QVariant &json)
{
    const QVariantMap object = vqJSONAsObject(json);
    // The fields are read in this order, so the first bad key ends the reading with its exception.
    return {.clientId = vqJSONRequiredText(object, QStringLiteral("clientId")),
            .index = vqJSONRequiredInteger(object, QStringLiteral("index")),
            .size = vqJSONRequiredInteger(object, QStringLiteral("size")),
            .type = vqJSONRequiredText(object, QStringLiteral("type")),
            .checksum = vqJSONRequiredText(object, QStringLiteral("checksum")),
            .name = vqJSONRequiredText(object, QStringLiteral("name"))};
}
