/*
 * Forwards each location request unchanged to the one shared creation dialog; the completion is
 * moved on to it, so nothing is kept here and this class never calls it itself.
 */
#include "Database/Create/Views/library-location-chooser-dialog.h"

#include "Database/Create/Views/library-create-dialog.h"

void VqLibraryLocationChooserDialog::chooseLocation(StateCreateMode mode, bool isPackage,
                                                    const QString &title, const QString &prompt,
                                                    const std::optional<QString> &initialName,
                                                    Completion completion)
{
    VqLibraryCreateDialog::shared().show(mode, isPackage, title, prompt, initialName,
                                         std::move(completion));
}
