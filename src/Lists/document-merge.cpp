/*
 * Appends the pages and tags of source documents to one target and archives those sources. plan
 * picks the sources, mergeDocuments asks the user, performMerge queues the work, and
 * mergeInLibrary runs merge in a private context on the import queue. Records are used only up to
 * the user's answer; from there uids travel, and merge fetches its own records by them. A target
 * that is missing or unreadable ends the work before the save.
 */
#include "Lists/document-merge.h"

#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/PDF/pdf-document.h"

#include <algorithm>

namespace {

using platform::PDFDocument;

// The document's pages, an empty document when it has no file, none when it has a file that
// cannot be read: not there, not matching its checksum, or no PDF.
std::optional<std::unique_ptr<PDFDocument>> readPages(DocumentSchema &document)
{
    // No asset name and an empty one both mean no file. Such a document reads as zero pages, so a
    // target without a file can receive pages and a source without one still hands over its tags.
    if (document.vqAsset().value_or(QString()).isEmpty())
        return std::make_unique<PDFDocument>();
    const std::optional<QByteArray> data = document.vqAssetData();
    std::unique_ptr<PDFDocument> pdf = data ? PDFDocument::fromData(*data) : nullptr;
    if (!pdf)
        return std::nullopt;
    // A filled result never holds a null pointer, so callers test the optional alone and then
    // dereference twice.
    return std::optional<std::unique_ptr<PDFDocument>>(std::move(pdf));
}

} // namespace

std::optional<QKDocumentMerge::Plan>
QKDocumentMerge::plan(const std::shared_ptr<DocumentSchema> &target, const Documents &selection)
{
    if (!target) {
        vqLog().warning(QStringLiteral("merge.noTarget"));
        return std::nullopt;
    }
    if (target->vqIsLocked()) {
        vqLog().info(QStringLiteral("merge.targetLocked"));
        return std::nullopt;
    }
    Plan plan {target, {}};
    for (const auto &document : selection) {
        // Skips empty entries, the target itself and locked documents: with A as target, A, B and
        // C selected and B locked, only C is left.
        if (document && document != target && !document->vqIsLocked())
            plan.sources.push_back(document);
    }
    if (plan.sources.empty()) {
        vqLog().info(QStringLiteral("merge.noSources"));
        return std::nullopt;
    }
    return plan;
}

void QKDocumentMerge::mergeDocuments(QKDocumentListActionHost &host,
                                     const std::shared_ptr<DocumentSchema> &target)
{
    const std::optional<Plan> merge = plan(target, host.selectedDocuments());
    if (!merge || !host.window())
        return;
    // Held weakly so that an open question does not keep the library alive; the copied plan does
    // keep its document records.
    std::weak_ptr<QKFolvaraLibrary> library = host.library();
    const Plan chosen = *merge;
    host.ask(
        vqLocalized(QStringLiteral("merge.alertTitle")),
        vqLocalizedFormat(QStringLiteral("merge.alertMessage"), {qlonglong(chosen.sources.size())}),
        {vqLocalized(QStringLiteral("merge.button")), vqLocalized(QStringLiteral("Cancel"))},
        [library, chosen](int answer) {
            const std::shared_ptr<QKFolvaraLibrary> owner = library.lock();
            const std::optional<QString> targetUid = chosen.target->uid();
            // 0 is the position of the merge button in the list above; Cancel, at 1, and any other
            // answer change nothing.
            if (answer != 0)
                return;
            if (!owner || !targetUid) {
                vqLog().warning(QStringLiteral("merge.noLibraryOrUID"));
                return;
            }
            QStringList sourceUids;
            // A source without a uid could not be found again from the import queue, so it is
            // dropped here.
            for (const auto &source : chosen.sources) {
                if (const auto uid = source->uid())
                    sourceUids.append(*uid);
            }
            performMerge(owner, *targetUid, sourceUids);
        });
}

std::shared_ptr<platform::Operation>
QKDocumentMerge::performMerge(const std::shared_ptr<QKFolvaraLibrary> &library,
                              const QString &targetUid, const QStringList &sourceUids)
{
    const std::shared_ptr<QKImport> import = library ? library->importModule() : nullptr;
    if (!import)
        return nullptr;
    std::weak_ptr<QKFolvaraLibrary> weakLibrary = library;
    return import->importQueue().addOperation([weakLibrary, targetUid, sourceUids] {
        mergeInLibrary(weakLibrary, targetUid, sourceUids);
    });
}

QKDocumentMerge::Outcome
QKDocumentMerge::mergeInLibrary(const std::weak_ptr<QKFolvaraLibrary> &library,
                                const QString &targetUid, const QStringList &sourceUids)
{
    const std::shared_ptr<QKFolvaraLibrary> owner = library.lock();
    const std::shared_ptr<platform::ManagedObjectContext> main
        = owner ? owner->mainContext() : nullptr;
    // Checked when the operation runs, since the library may have been closed after the merge was
    // queued.
    if (!owner || owner->isClosing() || owner->libraryState() == LibraryState::closed || !main) {
        vqLog().warning(QStringLiteral("merge.noMOC"));
        return Outcome::noContext;
    }
    const std::shared_ptr<QKPrivateManagedObjectContext> moc = vqCreatePrivateContext(main);
    const Outcome outcome = merge(*moc, targetUid, sourceUids);
    // Runs after every outcome, so changes left over from a failed save are discarded with the
    // context's records.
    moc->performAndWait([&] { moc->reset(); });
    return outcome;
}

QKDocumentMerge::Outcome QKDocumentMerge::merge(QKPrivateManagedObjectContext &moc,
                                                const QString &targetUid,
                                                const QStringList &sourceUids)
{
    // The block below sets another value only when it stops early. Capturing by reference works
    // because performAndWait returns after the block has finished.
    Outcome outcome = Outcome::merged;
    moc.performAndWait([&] {
        const auto target = vqGetRecord<DocumentSchema>(&moc, targetUid);
        if (!target) {
            vqLog().warning(QStringLiteral("merge.targetNotFound uid=") + targetUid);
            outcome = Outcome::targetNotFound;
            return;
        }
        std::optional<std::unique_ptr<PDFDocument>> joined = readPages(*target);
        if (!joined) {
            // Writing the sources' pages over a file that cannot be read would lose its pages.
            vqLog().warning(QStringLiteral("merge.targetUnreadable uid=") + targetUid);
            outcome = Outcome::targetUnreadable;
            return;
        }
        PDFDocument &pages = **joined;
        const int targetPages = pages.pageCount();
        for (const QString &uid : sourceUids) {
            const auto source = vqGetRecord<DocumentSchema>(&moc, uid);
            if (!source) {
                vqLog().warning(QStringLiteral("merge.sourceNotFound uid=") + uid);
                continue;
            }
            const std::optional<std::unique_ptr<PDFDocument>> sourcePages = readPages(*source);
            // Skipping here, before the tags and the archiving, leaves such a source as it was;
            // the remaining ones are still merged.
            if (!sourcePages) {
                vqLog().warning(QStringLiteral("merge.sourceUnreadable uid=") + uid);
                continue;
            }
            const int count = (*sourcePages)->pageCount();
            // The insert position is read anew for each page: with 3 target pages and 2 source
            // pages they go in at 3 and 4, which keeps their order.
            for (int index = 0; index < count; ++index)
                pages.insertPage((*sourcePages)->page(index), pages.pageCount());
            if (count > 0)
                vqLog().info(
                    QStringLiteral("merge.appendedPages count=%1 from=%2").arg(count).arg(uid));
            for (const QString &tag : source->vqTagsUIDList())
                target->vqAddTagUID(tag, true);
            source->setVqIsArchived(true);
            vqLog().info(QStringLiteral("merge.archivedSource uid=") + uid);
        }
        // Without new pages, as when the sources had no files, the target's file is not rewritten
        // and only tags and archive marks are saved.
        if (pages.pageCount() != targetPages) {
            if (const std::optional<QByteArray> data = pages.dataRepresentation()) {
                target->vqSetAssetData(*data, std::nullopt, QStringLiteral("application/pdf"));
                vqLog().info(QStringLiteral("merge.savedPDF pages=%1 to=%2")
                                 .arg(pages.pageCount())
                                 .arg(targetUid));
            }
        }
    });
    if (outcome != Outcome::merged)
        return outcome;
    if (!moc.vqSaveToParent())
        return Outcome::saveFailed;
    // The count is that of the uids passed in, so skipped sources are included.
    vqLog().info(QStringLiteral("merge.complete target=%1 sourceCount=%2")
                     .arg(targetUid)
                     .arg(sourceUids.size()));
    return outcome;
}
