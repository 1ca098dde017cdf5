#pragma once

#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-info.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The asset URL: the stored reference from a document to one of its files, so every device
// must write and read it alike:
//   asset:///E(client id)/index/E(name)?t=E(type)&s=size&d=E(checksum)
// with E percent-encoding every character but A-Z a-z 0-9 - . _ ~ as the upper-case escapes of
// its UTF-8 bytes. The three query items are always written, in this order.

// The 66 characters that E leaves as they are.
const QByteArray &assetUrlAllowedCharacters();

// The text of the asset URL of the place and content. No part is checked: an empty client id
// or name gives an empty segment.
QString assetUrlFromAssetInfo(const AssetInfo &info);
QString assetUrlFromAssetContent(const AssetContent &content, const QString &clientId,
                                 qint64 index);

// The asset URL read back. Nothing for no text or a text that is no URL; nothing with one
// warning naming the defect for a scheme other than "asset" (case matters), fewer than two
// path segments, an index or size that is not a decimal integer within 64 bits, a missing
// "d" item, and a client id that could not name a folder ("." or ".."). The name comes back as
// it was written, "/" included (consecutive slashes read as one); it is no path. Without a "t"
// item the type is "application/octet-stream". Never throws; safe on any thread.
std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString> &text);

// The asset's name as one safe file name without folders: the part after its last "/", NUL
// replaced by "_", or the index where that part is empty, "." or "..".
QString assetFileNameStem(const AssetInfo &info);
