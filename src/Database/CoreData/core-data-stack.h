#pragma once

#include <QUrl>
#include <memory>

namespace platform {
class Bundle;
class ManagedObjectContext;
} // namespace platform

// The per-library workspace object; the stack keeps it for the library, as an opaque object.
class AppWorkspace;

// The user-info key under which a library's main context holds its workspace.
inline constexpr char vqWorkspaceUserInfoKey[] = "workspace";

// Sets up the local database of a library: loads the model "model.momd" from `bundle`, opens
// (creating or migrating) the SQLite store at `sqliteUrl`, creating its folder when missing, and
// returns the library's main context: main queue, a new undo manager from the installed
// undoManagerFactory() (a plain one without it), merging what its children save, `workspace` in its
// user info under "workspace", and the default merge policy (a save that meets conflicting changes
// in the store fails).
//
// Throws VqThrowException (logged as an error) when the bundle has no model or the model does
// not load or does not fit the record classes; the folder helper's error when the folder
// cannot be made; and the store's error, unchanged and unlogged, when the store cannot be
// added: StoreError::problemsWithStore for a damaged file, migrationFailed for one that no
// column additions can bring up to the model. The file is a cache of the transaction logs, so
// the caller answers both by rebuilding it.
std::shared_ptr<platform::ManagedObjectContext>
vqSetupCoreDataStack(const QUrl &sqliteUrl, const platform::Bundle &bundle,
                     std::shared_ptr<AppWorkspace> workspace);
