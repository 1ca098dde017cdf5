#pragma once

#include "Generated/Schema/settings-schema-generated.h"

// The library-wide settings: one record per library, synchronised like any record.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class SettingsSchema : public SettingsSchemaGenerated
{
};
