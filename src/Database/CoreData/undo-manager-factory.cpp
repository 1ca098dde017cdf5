/*
 * Holds the one factory slot, made on the first call.
 */
#include "Database/CoreData/undo-manager-factory.h"

platform::InstalledService<UndoManagerFactory> &undoManagerFactory()
{
    static platform::InstalledService<UndoManagerFactory> slot;
    return slot;
}
