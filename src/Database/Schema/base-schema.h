#pragma once

#include "Generated/Schema/base-schema-generated.h"

// The base of every record of a library: the common attributes (uid, title, flags,
// dates, sync state). Records refer to each other by uid text, never by relations.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class BaseSchema : public BaseSchemaGenerated
{
};
