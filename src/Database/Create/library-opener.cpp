/*
 * Holds the single slot for the library opener, created on first use.
 */
#include "Database/Create/library-opener.h"

platform::InstalledService<LibraryOpener> &libraryOpener()
{
    static platform::InstalledService<LibraryOpener> service;
    return service;
}
