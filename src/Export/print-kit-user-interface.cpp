/*
 * Holds the program's single print kit service, created on first call.
 */
#include "Export/print-kit-user-interface.h"

platform::InstalledService<PrintKitUserInterface> &printKitUserInterface()
{
    static platform::InstalledService<PrintKitUserInterface> service;
    return service;
}
