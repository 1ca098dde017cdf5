#pragma once

#include "Platform/Foundation/installed-service.h"
#include "Platform/Foundation/undo-manager.h"

#include <memory>

// Makes the undo manager of each library's main context. The interface installs its own kind
// at start-up (one that groups long runs of work such as an import). Without it the database
// stack gives the context a plain platform::UndoManager: undo works, without long groups.
class UndoManagerFactory
{
public:
    virtual ~UndoManagerFactory() = default;

    // Called on the main thread while a library's stack is set up.
    virtual std::shared_ptr<platform::UndoManager> makeUndoManager() const = 0;
};

// The installed factory; empty until start-up installs one.
platform::InstalledService<UndoManagerFactory> &undoManagerFactory();
