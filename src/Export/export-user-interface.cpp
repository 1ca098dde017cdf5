/*
 * Keeps one process-wide slot for the export's interface, created on first use.
 */
#include "Export/export-user-interface.h"

platform::InstalledService<ExportUserInterface> &exportUserInterface()
{
    static platform::InstalledService<ExportUserInterface> service;
    return service;
}
