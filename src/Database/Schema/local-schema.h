#pragma once

#include "Generated/Schema/local-schema-generated.h"

// The settings of one machine for this library: one record per device, its uid the
// device id.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class LocalSchema : public LocalSchemaGenerated
{
};
