#pragma once

#include "Generated/Schema/document-schema-generated.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class VqStorageDocument;

// One document of the library: a receipt, an invoice or another business document.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentSchema : public DocumentSchemaGenerated
{
public:
    // The library whose database holds this record, or none. Its files are always looked up
    // there, whichever library is current.
    std::shared_ptr<VqStorageDocument> vqLibrary() const;

    // Assets (document-schema-assets.cpp).

    // Stores the bytes as the document's file, named `name` ("unnamed" when none) with ".pdf"
    // appended unless it already ends so in any case, and sets vqAsset to the stored URL.
    // Without the record's library, or when storing fails, the document is left unchanged.
    void vqSetAssetData(const QByteArray &data, const std::optional<QString> &name,
                        const std::optional<QString> &type);
};
