#pragma once

#include <QString>
#include <QVariantMap>

// A stored file of a document as its asset URL describes it: where it lies (the client whose
// asset folder holds it and its number there) and what it holds.
struct AssetInfo
{
    QString clientId {}; // the uid of the device whose asset folder holds the file
    qint64 index = 0; // the file's number in that folder
    qint64 size = 0; // byte length of the data
    QString type {}; // MIME type
    QString checksum {}; // checksum text of the data
    QString name {}; // the name under which the file was stored; may be empty

    bool operator==(const AssetInfo &) const = default;
};

// The JSON form: an object with exactly the field names as keys, integers as numbers.
QVariantMap assetInfoJson(const AssetInfo &info);
// Every key is required with a value of its type; other keys are ignored. Throws VqJSONError
// (notAnObject, keyNotFound, typeMismatch).
AssetInfo assetInfoFromJson(const QVariant &json);
