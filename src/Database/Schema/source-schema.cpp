#include "Database/Schema/source-schema.h"

#include "Settings/UserDefaults/device-id.h"

void SourceSchema::awakeFromInsert()
{
    SourceSchemaGenerated::awakeFromInsert();
    if (!did())
        setDid(vqDeviceId());
}
