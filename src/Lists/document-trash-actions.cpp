/*
 * Moves the selected documents into the trash, takes them out again or flags them as deleted, by
 * setting flags on the records and then saving the library's main context once. Trashing and
 * deleting skip locked documents, and trashing first cancels an import that still fills one.
 * Deleting has two stages: the question is asked on the list's window, and the records change only
 * in its callback.
 */
#include "Lists/document-trash-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"

namespace {

using Documents = QKDocumentListActionHost::Documents;

void save(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    if (library)
        if (const auto moc = library->mainContext())
            vqSaveAndHandleError(*moc);
}

// The queued or running import that fills the document, if any.
std::shared_ptr<QKImportOperation> importOf(QKFolvaraLibrary &library, const QString &uid)
{
    const std::shared_ptr<QKImport> import = library.importModule();
    if (!import)
        return nullptr;
    // The queue can hold other kinds of operation; the cast passes over those.
    for (const auto &operation : import->importQueue().operations()) {
        auto running = std::dynamic_pointer_cast<QKImportOperation>(operation);
        if (running && running->objectUID == uid)
            return running;
    }
    return nullptr;
}

} // namespace

void QKDocumentTrashActions::trash(QKDocumentListActionHost &host)
{
    host.endEditing();
    const std::shared_ptr<QKFolvaraLibrary> library = host.library();
    for (const auto &document : host.selectedDocuments()) {
        if (document->vqIsLocked())
            continue;
        if (const auto uid = document->uid(); library && uid) {
            if (const auto operation = importOf(*library, *uid)) {
                // Cleared here, so the flag does not depend on what the cancelled operation still
                // does.
                document->setBusy(false);
                operation->cancel();
            }
        }
        document->setVqIsArchived(true);
    }
    save(library);
}

void QKDocumentTrashActions::restore(QKDocumentListActionHost &host)
{
    for (const auto &document : host.selectedDocuments())
        document->setVqIsArchived(false);
    save(host.library());
}

void QKDocumentTrashActions::deleteForGood(QKDocumentListActionHost &host)
{
    Documents chosen;
    for (const auto &document : host.selectedDocuments()) {
        if (!document->vqIsLocked())
            chosen.push_back(document);
    }
    // Deleting cannot be undone by the user: it is never done without the question.
    if (chosen.empty() || !host.window())
        return;
    // The callback keeps the chosen records but only a weak library: a selection changed meanwhile
    // does not alter what is deleted, and an open question does not keep the library alive.
    std::weak_ptr<QKFolvaraLibrary> library = host.library();
    host.ask(vqLocalized(QStringLiteral("trash.alertTitle")),
             vqLocalized(QStringLiteral("trash.alertMessage")),
             {vqLocalized(QStringLiteral("OK")), vqLocalized(QStringLiteral("Cancel"))},
             [chosen, library](int answer) {
                 // Answer 0 is the first button, OK.
                 const std::shared_ptr<QKFolvaraLibrary> owner = library.lock();
                 if (answer != 0 || !owner)
                     return;
                 for (const auto &document : chosen)
                     document->setVqIsDeleted(true);
                 save(owner);
             });
}
