#include "Database/Schema/source-schema.h"

#include "Database/CoreData/device-id.h"

void SourceSchema::awakeFromInsert()
{
    SourceSchemaGenerated::awakeFromInsert();
    if (!did())
        setDid(vqDeviceId());
}
