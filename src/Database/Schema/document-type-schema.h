#pragma once

#include "Generated/Schema/document-type-schema-generated.h"

#include <memory>

// A document type; documents and contacts name it by uid in `doctype`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentTypeSchema : public DocumentTypeSchemaGenerated
{
public:
    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;

    // The library's default document type (uid DocumentSchema::defaultDoctypeUid, name
    // "document", the translated title "documenttype.default"), deleted or not; made unsaved
    // when missing. Nothing, with an error logged, when it cannot be made. Any thread: runs on
    // the context's queue.
    static std::shared_ptr<DocumentTypeSchema>
    vqDefaultDocumentType(platform::ManagedObjectContext &moc);
};
