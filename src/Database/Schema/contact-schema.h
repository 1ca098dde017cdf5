#pragma once

#include "Generated/Schema/contact-schema-generated.h"

// A contact (business partner); documents name it by uid in `contact`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class ContactSchema : public ContactSchemaGenerated
{
public:
    // Also forgets the cached title and, when the contact turns deleted, clears `contact` of
    // every document that names it (vqSetDeletedDetachingDocuments).
    void setVqIsDeleted(bool deleted) override;

    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;
};
