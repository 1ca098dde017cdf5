/*
 * Leads the user from an old library to a migrated one: confirm, choose a place, migrate, open.
 * Each step runs only if the one before it succeeded. The migration itself runs inside the
 * completion of the location dialog, on the same thread, so that call returns only when the work
 * has ended.
 */
#include "Database/Create/migration-request.h"

#include "Database/Create/first-generation-migration.h"
#include "Database/Create/state-create.h"
#include "Import/library-opener.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"

#include <QFileInfo>
#include <QTimer>

platform::InstalledService<MigrationUserInterface> &migrationUserInterface()
{
    static platform::InstalledService<MigrationUserInterface> service;
    return service;
}

void showMigrationAlert(const QUrl &url)
{
    const std::shared_ptr<MigrationUserInterface> ui = migrationUserInterface().get();
    if (!ui)
        return;
    // The English texts are their own keys.
    const auto text = [](const char *english) { return vqLocalized(QString::fromUtf8(english)); };
    if (!ui->confirm(text("Migrate old library?"),
                     text("Found an old library, do you want to migrate it?\nIf you choose to "
                          "migrate, you will have to choose a new location for the library.\n\n"
                          "Be aware that the process may take some time and UI may freeze for "
                          "some seconds."),
                     text("Migrate and choose new location"), text("Cancel")))
        return;
    // The URL is captured by value, since the completion may run after this function has returned.
    ui->chooseNewLocation(vqLocalized(QStringLiteral("save.copy.title")),
                          vqLocalized(QStringLiteral("save.copy.action")),
                          QFileInfo(url.toLocalFile()).completeBaseName(),
                          [url](const QUrl &chosen, const std::shared_ptr<StateCreate> &state) {
                              // Without a state there is no answer about encryption, so nothing is
                              // migrated.
                              if (state)
                                  migrationFolvara1(url, chosen, *state);
                          });
}

void migrationFolvara1(const QUrl &oldLibrary, const QUrl &chosen, const StateCreate &state)
{
    std::optional<QString> password;
    // Without encryption the optional stays empty, which is not the same as an empty password.
    if (state.useEncryption())
        password = state.password();
    try {
        migrateLibraryToNG(oldLibrary, chosen, password);
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("Error migrating library: ")
                      + QString::fromUtf8(error.what()));
        // The failure is logged only, and the chosen place is not opened.
        return;
    }
    // Opened once the dialog has gone, as the document controller opens a library the user
    // picks.
    QTimer::singleShot(0, [chosen] {
        if (const std::shared_ptr<LibraryOpener> opener = libraryOpener().get())
            opener->openDocumentAtUrl(chosen);
    });
}
