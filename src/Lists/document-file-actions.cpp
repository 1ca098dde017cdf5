/*
 * Turns the host's documents into URLs or an export. The open actions for PDFs and originals share
 * one loop that asks each document's library for a copy and passes what it gets to the desktop.
 * Source addresses take another path: they come from the record itself, so one filter decides
 * which may be used, and opening and revealing both go through it. Export first settles which
 * documents to offer, then shows the dialog on the list's window.
 */
#include "Lists/document-file-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Database/Schema/document-schema.h"
#include "Export/qk-export.h"
#include "Library/qk-folvara-library.h"
#include "Library/qk-library-actions.h"
#include "Libs/Extensions/files.h"
#include "Platform/Files/file-reveal.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

using Documents = QKDocumentFileActions::Documents;
using CopyFunction = std::optional<QUrl> (*)(VqStorageDocument &, DocumentSchema &);

// The result keeps the documents' order but can be shorter: a null document, one without a library
// or one whose copy yields nothing is skipped, so positions in the two lists need not match.
QList<QUrl> copies(const Documents &documents, CopyFunction copy)
{
    QList<QUrl> files;
    for (const auto &document : documents) {
        // A document's files are always its own library's, whichever library is current.
        const std::shared_ptr<VqStorageDocument> library
            = document ? document->vqLibrary() : nullptr;
        if (!library)
            continue;
        if (const std::optional<QUrl> file = copy(*library, *document))
            files.append(*file);
    }
    return files;
}

void openAll(const QList<QUrl> &files)
{
    for (const QUrl &file : files)
        QDesktopServices::openUrl(file);
}

} // namespace

void QKDocumentFileActions::openFiles(QKDocumentListActionHost &host)
{
    openAll(pdfCopies(host.selectedDocuments()));
}

void QKDocumentFileActions::openOriginalFiles(QKDocumentListActionHost &host)
{
    openAll(originalCopies(host.selectedDocuments()));
}

QList<QUrl> QKDocumentFileActions::pdfCopies(const Documents &documents)
{
    return copies(documents, &vqAssetCopyToTmpFolder);
}

QList<QUrl> QKDocumentFileActions::originalCopies(const Documents &documents)
{
    return copies(documents, &vqAssetOriginalCopyToTmpFolder);
}

std::optional<QUrl> QKDocumentFileActions::openableSource(const DocumentSchema &document)
{
    const QString text = document.urlString().value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing makes malformed text an invalid URL instead of repairing it, and the test
    // below then rejects it. Text without a scheme, such as "scan.pdf", can parse but fails the
    // scheme test.
    const QUrl url(text, QUrl::StrictMode);
    // A synced record may carry any address; only those a viewer shows are opened, never one
    // that runs something (javascript:, a desktop entry's own schemes, ...).
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"file"))
        return std::nullopt;
    if (scheme == u"file" && !url.isLocalFile())
        return std::nullopt;
    return url;
}

bool QKDocumentFileActions::hasOriginalFile(const DocumentSchema &document)
{
    // The stored name alone is not enough: the file must exist on disk at the moment of the call.
    const std::optional<QUrl> file = assetFileUrl(document.vqLibrary(), document.assetOriginal());
    return file && vqIsExistingFile(*file);
}

void QKDocumentFileActions::openSources(QKDocumentListActionHost &host)
{
    for (const auto &document : host.selectedDocuments()) {
        if (const std::optional<QUrl> url = openableSource(*document))
            QDesktopServices::openUrl(*url);
    }
}

void QKDocumentFileActions::showSources(QKDocumentListActionHost &host)
{
    QList<QUrl> files;
    for (const auto &document : host.selectedDocuments()) {
        const std::optional<QUrl> url = openableSource(*document);
        // A web source passes the filter but has no place in a file manager, so of one http and
        // two file sources only the two are revealed.
        if (url && url->isLocalFile())
            files.append(*url);
    }
    if (!files.isEmpty())
        platform::revealInFileManager(files);
}

QKDocumentFileActions::Documents
QKDocumentFileActions::exportableDocuments(QKFolvaraLibrary &library)
{
    Documents documents;
    const std::shared_ptr<platform::ManagedObjectContext> moc = QKLibraryActions::safeMOC(library);
    // Without a main context the result is empty, which callers cannot tell from a library with no
    // matching documents.
    if (!moc)
        return documents;
    const std::optional<platform::Predicate> exportable = platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND busy <> TRUE", {});
    const auto records = vqFetch(*moc, QStringLiteral("DocumentSchema"), exportable);
    for (const auto &record : records) {
        if (auto document = std::dynamic_pointer_cast<DocumentSchema>(record))
            documents.push_back(std::move(document));
    }
    return documents;
}

// No value means that there is nothing to show a dialog for; an empty list is a valid answer and
// still reaches the dialog. The window is checked only when the list has documents of its own, not
// on the way to the library's documents.
std::optional<QKDocumentFileActions::Documents>
QKDocumentFileActions::documentsForExport(const QKDocumentListActionHost &host)
{
    const std::shared_ptr<QKFolvaraLibrary> library = host.library();
    if (!library)
        return std::nullopt;
    Documents active = host.activeRecords();
    if (active.empty())
        return exportableDocuments(*library);
    if (!host.window())
        return std::nullopt;
    return active;
}

void QKDocumentFileActions::exportDocuments(QKDocumentListActionHost &host)
{
    const std::optional<Documents> documents = documentsForExport(host);
    if (!documents)
        return;
    // The library's window is the list's own: the list lives in it.
    auto exporter = std::make_shared<QKExport>(host.library());
    exporter->showExportDialog(*documents, host.window());
}
