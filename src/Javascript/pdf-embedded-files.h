#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The embedded files of a PDF (streams of type EmbeddedFile), read from the file's bytes: an
// e-invoice PDF carries its XML this way, in a stream of its own that an object stream never
// holds. Unfiltered and FlateDecode streams are read; other filters, encrypted or damaged
// streams are skipped. Each file's content is limited to `limit` bytes, so a compressed bomb
// is skipped, not unpacked.
struct PdfEmbeddedFile
{
    QString name; // the file name of its embedded-file entry, when one names this stream
    QByteArray data;
};

QList<PdfEmbeddedFile> pdfEmbeddedFiles(const QByteArray &pdf, qint64 limit);
