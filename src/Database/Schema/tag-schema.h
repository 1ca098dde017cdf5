#pragma once

#include "Generated/Schema/tag-schema-generated.h"

// A tag; documents and contacts list tag uids in `tagsJson`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class TagSchema : public TagSchemaGenerated
{
};
