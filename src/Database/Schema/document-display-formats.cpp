/*
 * Holds the one slot for the display formats, created on the first call and shared by all callers.
 */
#include "Database/Schema/document-display-formats.h"

platform::InstalledService<DocumentDisplayFormats> &documentDisplayFormats()
{
    static platform::InstalledService<DocumentDisplayFormats> slot;
    return slot;
}
