#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// Data about to be stored as an asset: what it holds, before it has a place in a library (the
// client id and number are added when its asset URL is built).
struct AssetContent
{
    qint64 size = 0;
    QString type {}; // MIME type
    QString name {};
    QString checksum {}; // checksum text of the data

    bool operator==(const AssetContent &) const = default;
};

// The JSON form: keys "size", "type", "name", "checksum".
QVariantMap assetContentJson(const AssetContent &content);
// Every key is required with a value of its type; other keys are ignored. Throws VqJSONError.
AssetContent assetContentFromJson(const QVariant &json);

// The description of bytes in memory: the given name or empty, the given type or
// "application/octet-stream", and their checksum. Never fails.
AssetContent assetContentForData(QByteArrayView data, const std::optional<QString> &name = {},
                                 const std::optional<QString> &type = {});

// The description of a file: its MIME type from its name and contents (or
// "application/octet-stream"), its last path component as name, its checksum and size.
// Throws platform::FileError when it cannot be read. Blocks on the file; not for the main
// thread.
AssetContent assetContentForFile(const QUrl &url);

// The MIME type of data that says nothing about itself.
inline constexpr QStringView genericDataMimeType = u"application/octet-stream";
