/*
 * Holds the single slot for the location dialog, created on first use.
 */
#include "Database/Create/library-location-chooser.h"

platform::InstalledService<LibraryLocationChooser> &libraryLocationChooser()
{
    static platform::InstalledService<LibraryLocationChooser> service;
    return service;
}
