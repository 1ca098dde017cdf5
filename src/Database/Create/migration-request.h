#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class StateCreate;

// What offering a migration asks of the interface, which folvara_ui installs at start-up and
// tests replace. Main thread.
class MigrationUserInterface
{
public:
    using Completion = std::function<void(const QUrl &url, std::shared_ptr<StateCreate> state)>;
    virtual ~MigrationUserInterface() = default;

    // A modal alert with the two buttons; true for the first.
    virtual bool confirm(const QString &message, const QString &informativeText,
                         const QString &confirmButton, const QString &cancelButton)
        = 0;
    // The creation dialog in its migrate mode, for a library package proposed under
    // `initialName`; the completion runs once, with a free place the user confirmed.
    virtual void chooseNewLocation(const QString &title, const QString &prompt,
                                   const QString &initialName, Completion completion)
        = 0;
};

// Without an installed interface no migration is offered.
platform::InstalledService<MigrationUserInterface> &migrationUserInterface();

// Offers the migration of the first-generation library at `url`: on consent the user chooses
// where the new library goes, and migrationFolvara1 runs there. Nothing is written otherwise.
void showMigrationAlert(const QUrl &url);

// The dialog's completion: migrates `oldLibrary` into `chosen` (with the state's password when
// it asks for encryption) and opens the new library on a later turn of the main loop through
// the installed library opener. A failure is logged ("Error migrating library: "); nothing of
// the attempt stays at `chosen` and nothing is opened.
void migrationFolvara1(const QUrl &oldLibrary, const QUrl &chosen, const StateCreate &state);
