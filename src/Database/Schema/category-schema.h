#pragma once

#include "Generated/Schema/category-schema-generated.h"

// A category; documents and contacts name it by uid in `category`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class CategorySchema : public CategorySchemaGenerated
{
public:
    // Also forgets the cached title and, when the category turns deleted, clears `category` of
    // every document that names it (vqSetDeletedDetachingDocuments).
    void setVqIsDeleted(bool deleted) override;

    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;
};
