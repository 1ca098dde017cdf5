#pragma once

#include "Lists/document-list-action-host.h"

#include <QList>
#include <QUrl>
#include <optional>

// The selected documents' files and sources handed to the desktop: the PDF and the original
// file as copies in their assets' temporary folders (a copy already there is reused), the
// source addresses, and the sources shown in the file manager; and the export of the list's
// documents. Main thread.
class QKDocumentFileActions
{
public:
    using Documents = QKDocumentListActionHost::Documents;

    // Each selected document's PDF, opened with the default application.
    static void openFiles(QKDocumentListActionHost &host);
    // Each selected document's original file; a type the desktop would run is handed out with
    // the extension "bin", so that opening it never runs it.
    static void openOriginalFiles(QKDocumentListActionHost &host);
    // Each selected document's source address, when it is one of the schemes a viewer shows
    // (http, https, file).
    static void openSources(QKDocumentListActionHost &host);
    // The selected documents' file sources, in one request to the file manager.
    static void showSources(QKDocumentListActionHost &host);

    // The address a document came from, when it may be opened: http, https or file.
    static std::optional<QUrl> openableSource(const DocumentSchema &document);
    // Whether the document's original file is in its library's folder.
    static bool hasOriginalFile(const DocumentSchema &document);
    // The files the open actions hand out, copied where needed; documents without one are
    // left out.
    static QList<QUrl> pdfCopies(const Documents &documents);
    static QList<QUrl> originalCopies(const Documents &documents);

    // The export: the list's active documents (the selection, else all listed) on the list's
    // window; with nothing listed, every document of the library that is neither deleted,
    // archived nor busy, on its window.
    static void exportDocuments(QKDocumentListActionHost &host);
    // The documents the export is offered: the active ones, else the library's; none without
    // a library (or a window for the list's own).
    static std::optional<Documents> documentsForExport(const QKDocumentListActionHost &host);
    // Every document neither deleted, archived nor busy, in the library's main context.
    static Documents exportableDocuments(QKFolvaraLibrary &library);
};
