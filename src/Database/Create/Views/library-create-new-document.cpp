/*
 * Passes the command to the shared dialog and returns at once; the library is written later, if
 * the user confirms.
 */
#include "Database/Create/Views/library-create-new-document.h"

#include "Database/Create/Views/library-create-dialog.h"
#include "Database/Create/new-library.h"

void vqLibraryCreateNewDocument(bool isFolder)
{
    VqLibraryCreateDialog::shared().show(
        StateCreateMode::create, !isFolder, std::nullopt, std::nullopt, std::nullopt,
        [](const QUrl &url, const std::shared_ptr<StateCreate> &state) {
            vqCreateNewLibrary(url, *state);
        });
}
