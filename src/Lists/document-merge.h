#pragma once

#include "Lists/document-list-action-host.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QKPrivateManagedObjectContext;

namespace platform {
class Operation;
}

// Joins selected documents into the one whose row the context menu was opened on: the sources'
// pages are appended to the target's PDF in selection order, the target gets the union of all
// their tags, and each merged source is archived. After the user's confirmation the work runs
// on the library's import queue in a private context that carries only uids, and reaches the
// main context in one save.
//
// Nothing is lost on bad input: a target whose file cannot be read (missing, changed on disk,
// no PDF) stops the merge before anything is saved, and a source whose file cannot be read is
// neither merged nor archived. A source without any file is archived with its tags.
class QKDocumentMerge
{
public:
    using Documents = QKDocumentListActionHost::Documents;

    // The target and the sources of a merge from the list: the sources are the selected
    // documents other than the target that are not locked, in selection order. None (logged)
    // without target, with a locked target or without sources.
    struct Plan
    {
        std::shared_ptr<DocumentSchema> target;
        Documents sources;
    };
    static std::optional<Plan> plan(const std::shared_ptr<DocumentSchema> &target,
                                    const Documents &selection);

    // The list's action: asks on the list's window with the number of sources, then queues the
    // merge. `target` is the document of the list's own context-menu row. Main thread.
    static void mergeDocuments(QKDocumentListActionHost &host,
                               const std::shared_ptr<DocumentSchema> &target);

    // Queues the merge on the library's import queue; the queued operation, or none without an
    // import module. Main thread.
    static std::shared_ptr<platform::Operation>
    performMerge(const std::shared_ptr<QKFolvaraLibrary> &library, const QString &targetUid,
                 const QStringList &sourceUids);

    enum class Outcome { merged, noContext, targetNotFound, targetUnreadable, saveFailed };
    // The merge itself, on the context's queue (performAndWait inside); saves the context and
    // its parent when it merged.
    static Outcome merge(QKPrivateManagedObjectContext &moc, const QString &targetUid,
                         const QStringList &sourceUids);
    // The background step: a private context of the library's main context, the merge, the
    // context reset. noContext while the library is gone, closing or closed.
    static Outcome mergeInLibrary(const std::weak_ptr<QKFolvaraLibrary> &library,
                                  const QString &targetUid, const QStringList &sourceUids);
};
