/*
 * Turns a list of documents into one PDF in memory and hands it to the print panel. prepare either
 * takes a single document's stored bytes or has exportPDF write a joined file and reads that back;
 * print passes the result on. Whoever holds the Job answers for its temporary file, so each way
 * out after a successful export removes the file or hands it over.
 */
#include "Lists/document-print.h"

#include "Database/Schema/document-schema.h"
#include "Export/print-kit-user-interface.h"
#include "Export/qk-export.h"
#include "Platform/PDF/pdf-document.h"

#include <QFile>

namespace {

void removeFile(const std::optional<QUrl> &file)
{
    if (file)
        QFile::remove(file->toLocalFile()); // already gone is as good
}

} // namespace

std::optional<QKDocumentPrint::Job> QKDocumentPrint::prepare(const Documents &documents,
                                                             bool formatted, bool duplex)
{
    if (documents.empty())
        return std::nullopt;
    if (!formatted && documents.size() == 1) {
        // One document prints as it is stored: no copy, no added pages.
        const std::optional<QByteArray> data = documents.front()->vqAssetData();
        // Parsed only as a check; the bytes go to the printer as stored.
        if (!data || !platform::PDFDocument::fromData(*data))
            return std::nullopt;
        return Job {*data, documents.front()->promisedFileNameTorso(), std::nullopt, true};
    }
    const std::optional<QUrl> file = exportPDF(documents, std::nullopt, formatted, duplex, true);
    if (!file)
        return std::nullopt;
    QFile joined(file->toLocalFile());
    const QByteArray data = joined.open(QIODevice::ReadOnly) ? joined.readAll() : QByteArray();
    joined.close();
    if (!platform::PDFDocument::fromData(data)) {
        removeFile(file);
        return std::nullopt;
    }
    return Job {data, QStringLiteral("Folvara"), file, !formatted};
}

void QKDocumentPrint::print(QKDocumentListActionHost &host, bool formatted, bool duplex)
{
    if (!host.window())
        return;
    std::optional<Job> job = prepare(host.activeRecords(), formatted, duplex);
    if (!job)
        return;
    const std::shared_ptr<PrintKitUserInterface> interface = printKitUserInterface().get();
    // Without a panel there is no done call, so the file is removed here.
    if (!interface) {
        removeFile(job->temporaryFile);
        return;
    }
    PDFPrintJob print;
    print.pdf = job->pdf;
    print.scaleToFit = job->scaleToFit;
    print.jobTitle = job->title;
    print.window = host.window();
    // The callback holds its own copy of the URL, since job is gone once print returns, and it
    // ignores whether printing took place.
    print.done = [file = job->temporaryFile](bool) { removeFile(file); };
    interface->printPDF(std::move(print));
}
