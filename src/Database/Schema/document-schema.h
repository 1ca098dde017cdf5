#pragma once

#include "Generated/Schema/document-schema-generated.h"

// One document of the library: a receipt, an invoice or another business document.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentSchema : public DocumentSchemaGenerated
{
};
