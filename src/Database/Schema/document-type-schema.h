#pragma once

#include "Generated/Schema/document-type-schema-generated.h"

// A document type; documents and contacts name it by uid in `doctype`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentTypeSchema : public DocumentTypeSchemaGenerated
{
public:
    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;
};
