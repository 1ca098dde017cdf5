#pragma once

#include "Generated/Schema/source-schema-generated.h"

// A watched import folder of one machine (`did`).
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class SourceSchema : public SourceSchemaGenerated
{
protected:
    // A folder inserted without `did` belongs to this machine.
    void awakeFromInsert() override;
};
