/*
 * Asks the user to agree to a migration in a blocking alert and, in a separate call, has the
 * shared creation dialog ask for the new location.
 */
#include "Database/Create/Views/migration-user-interface.h"

#include "Database/Create/Views/library-create-dialog.h"

#include <QMessageBox>
#include <QPushButton>

bool VqMigrationUserInterface::confirm(const QString &message, const QString &informativeText,
                                       const QString &confirmButton, const QString &cancelButton)
{
    QMessageBox alert(QMessageBox::Warning, message, message);
    alert.setInformativeText(informativeText);
    QPushButton *migrate = alert.addButton(confirmButton, QMessageBox::AcceptRole);
    alert.addButton(cancelButton, QMessageBox::RejectRole);
    alert.setDefaultButton(migrate);
    alert.exec();
    // Escape counts as the reject button, so dismissing the alert returns false.
    return alert.clickedButton() == migrate;
}

void VqMigrationUserInterface::chooseNewLocation(const QString &title, const QString &prompt,
                                                 const QString &initialName, Completion completion)
{
    // The fixed true makes the migrated library a package.
    VqLibraryCreateDialog::shared().show(StateCreateMode::migrate, true, title, prompt, initialName,
                                         std::move(completion));
}
