/*
 * Holds the process-wide slot for the template expansion, built on first use.
 */
#include "Database/Schema/file-name-template.h"

platform::InstalledService<FileNameTemplate> &fileNameTemplate()
{
    static platform::InstalledService<FileNameTemplate> slot;
    return slot;
}
