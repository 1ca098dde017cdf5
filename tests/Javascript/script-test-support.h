#pragma once

#include "Javascript/text-pdf-writer.h"
#include "Libs/PDF/smart-pdf-document.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace scripttest {

// A born-digital PDF of one page: one text line per entry, 16 points apart from the top.
inline QByteArray textPdf(const QStringList &lines, double size = 10)
{
    TextPdfPage page;
    double y = 40;
    for (const QString &line : lines) {
        page.lines.append({40, y, size, line});
        y += size * 1.6;
    }
    return writeTextPdf({page}).value_or(QByteArray());
}

// The text that the program's own extraction reads from PDF bytes.
inline QString pdfText(const QByteArray &pdf)
{
    const auto document = SmartPDFDocument::fromData(pdf);
    return document ? document->string().value_or(QString()) : QString();
}

} // namespace scripttest
