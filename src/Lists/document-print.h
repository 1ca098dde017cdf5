#pragma once

#include "Lists/document-list-action-host.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// Printing the list's documents through the print panel: one document as its own PDF, several
// joined into one temporary PDF (or drawn formatted, with page numbers and placeholders), the
// duplex variants with an empty page after each document of an odd page count. The temporary
// file belongs to its one print job and is removed when the panel ends, printed or cancelled.
// Main thread.
class QKDocumentPrint
{
public:
    using Documents = QKDocumentListActionHost::Documents;

    struct Job
    {
        QByteArray pdf;
        QString title;
        std::optional<QUrl> temporaryFile; // none for a document's own PDF
        bool scaleToFit = true; // plain printing fits the paper; formatted pages keep their size
    };

    // The PDF to print for the documents; none when there is nothing readable to print.
    static std::optional<Job> prepare(const Documents &documents, bool formatted, bool duplex);
    // The list's active documents (the selection, else all listed, in list order) on the
    // print panel of the list's window. Nothing without documents or window.
    static void print(QKDocumentListActionHost &host, bool formatted, bool duplex);
};
