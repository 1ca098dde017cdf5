#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A PDF of placed text lines, for the scripts that render invoices: each line in Helvetica at
// a position measured from the page's top-left corner, in points. The text stays text, so the
// program's own extraction reads it back.
struct TextPdfLine
{
    double x = 0;
    double y = 0; // the top of the line, from the top of the page
    double size = 10;
    QString text;
};

struct TextPdfPage
{
    QList<TextPdfLine> lines;
};

// None when there is no page or the PDF cannot be written (logged).
std::optional<QByteArray> writeTextPdf(const QList<TextPdfPage> &pages);
