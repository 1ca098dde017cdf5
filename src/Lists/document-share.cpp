/*
 * Supplies the share menu's own entries and passes the documents' PDF files to the mail composer
 * or the file manager. filesToShare comes first and yields the list that the two sending functions
 * take; it reports an empty result to the user itself, so a caller needs no message of its own.
 */
#include "Lists/document-share.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Lists/document-file-actions.h"
#include "Platform/Files/file-reveal.h"

#include <QProcess>

const QList<QKDocumentShare::OwnItem> &QKDocumentShare::ownItems()
{
    // Built on the first call and kept, so the returned reference stays valid while the program
    // runs.
    static const QList<OwnItem> items {
        {QStringLiteral("Export..."), QStringLiteral("document.badge.arrow.up"),
         QStringLiteral("doExport:")},
        {QStringLiteral("Report..."), QStringLiteral("text.document"), QStringLiteral("doReport:")},
        {QStringLiteral("Print Documents..."), QStringLiteral("printer.filled.and.paper"),
         QStringLiteral("doPrintDocuments:")},
        {QStringLiteral("Print Documents Formatted..."), QStringLiteral("printer.filled.and.paper"),
         QStringLiteral("doPrintFormatted:")},
    };
    return items;
}

std::optional<QList<QUrl>> QKDocumentShare::filesToShare(QKDocumentListActionHost &host)
{
    const QList<QUrl> files = QKDocumentFileActions::pdfCopies(host.activeRecords());
    if (files.isEmpty()) {
        host.inform(vqLocalized(QStringLiteral("No documents to share")),
                    vqLocalized(QStringLiteral("Please select documents to share.")));
        return std::nullopt;
    }
    return files;
}

bool QKDocumentShare::sendByEmail(const QList<QUrl> &files)
{
    QStringList arguments;
    for (const QUrl &file : files) {
        // Each local file adds two arguments, so two files make four. A URL that is not local is
        // left out, and with none left nothing is started.
        if (file.isLocalFile())
            arguments << QStringLiteral("--attach") << file.toLocalFile();
    }
    if (arguments.isEmpty())
        return false;
    // Arguments, never a command line: a file name cannot become an option or a command.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arguments)) {
        vqLog().warning(QStringLiteral("#share xdg-email could not be started"));
        return false;
    }
    // True means only that the composer's process started, not that a mail was sent.
    return true;
}

void QKDocumentShare::showInFileManager(const QList<QUrl> &files)
{
    platform::revealInFileManager(files);
}
