/*
 * Turns a confirmed copy request into one job on the library's import queue. vqSaveCopyAs opens
 * the dialog with the name from vqCopyDefaultName, and the answer goes to vqSaveCopyConfirmed,
 * which reads the state and queues the call that makes the copy. Callback and job hold the library
 * weakly, so neither an open dialog nor a waiting job keeps it alive.
 */
#include "Database/Create/save-copy.h"

#include "Database/Create/full-copy.h"
#include "Database/Create/library-location-chooser.h"
#include "Database/Create/state-create.h"
#include "Database/Create/stripped-copy.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QFileInfo>

void vqSaveCopyAs(QKFolvaraLibrary &library, bool isFolder)
{
    if (library.libraryState() != LibraryState::ready)
        return;
    const std::shared_ptr<LibraryLocationChooser> chooser = libraryLocationChooser().get();
    if (!chooser)
        return;
    const std::weak_ptr<QKFolvaraLibrary> weak = library.sharedLibrary();
    chooser->chooseLocation(
        StateCreateMode::duplicate, !isFolder, vqLocalized(QStringLiteral("save.copy.title")),
        vqLocalized(QStringLiteral("save.copy.action")), vqCopyDefaultName(library),
        [weak](const QUrl &url, const std::shared_ptr<StateCreate> &state) {
            // When the library has gone while the dialog was open, the answer is dropped.
            const std::shared_ptr<QKFolvaraLibrary> source = weak.lock();
            if (source && state)
                vqSaveCopyConfirmed(source, url, *state);
        });
}

QString vqCopyDefaultName(const QKFolvaraLibrary &library)
{
    const std::optional<QUrl> url = library.fileURL();
    // cleanPath removes a trailing slash, which would otherwise leave QFileInfo with an empty file
    // name.
    const QFileInfo base(url ? QDir::cleanPath(url->toLocalFile()) : QStringLiteral("Folvara"));
    // Only the last extension is split off: with the appendix "copy", "Taxes.old.folvara-space"
    // becomes "Taxes.old copy.folvara-space".
    QString name = base.completeBaseName() + QLatin1Char(' ')
        + vqLocalized(QStringLiteral("save.copy.appendix"));
    // A folder without extension keeps none, rather than ending in a dot.
    if (!base.suffix().isEmpty())
        name += QLatin1Char('.') + base.suffix();
    return name;
}

void vqSaveCopyConfirmed(const std::shared_ptr<QKFolvaraLibrary> &library, const QUrl &url,
                         const StateCreate &state)
{
    vqLog().info(QStringLiteral("Copying library folder to: ") + url.toLocalFile());
    const bool stripHistory = state.stripHistory();
    const bool openAfter = state.openAfter();
    // The meaning depends on stripHistory: stripOriginal for a stripped copy, repairMode for a
    // full one. The setting of the other kind is ignored.
    const bool flag = stripHistory ? state.stripOriginal() : state.repairMode();
    std::optional<QString> password;
    if (state.useEncryption())
        password = state.password();
    // A null library ends at the same check as a missing import module.
    const std::shared_ptr<QKImport> import = library ? library->importModule() : nullptr;
    if (!import)
        return;
    const std::weak_ptr<QKFolvaraLibrary> weak = library;
    import->importQueue().addOperation([weak, url, stripHistory, openAfter, flag, password] {
        if (stripHistory)
            createStrippedCopy(weak, url, openAfter, flag, password);
    else createFullCopy(weak, url, openAfter, flag, password);
});
}
