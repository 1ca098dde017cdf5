#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <optional>

// The PDF files of an export: documents drawn onto the export's paper (plain, or stamped with
// a frame and four corner texts), stored PDFs joined page by page, and the placeholder page.
// Any thread; nothing is kept between calls.

// One document to draw: its stored PDF (none: it contributes no pages) and, for the stamped
// form, its four corner texts (empty: no text).
struct DrawnPDFDocument
{
    std::optional<QByteArray> pdf;
    QString topLeft;
    QString topRight;
    QString bottomLeft;
    QString bottomRight;
};

// The paper of drawn PDFs, in points at the origin: the default printer's paper, else A4, or
// US Letter where the locale measures in inches.
QRectF exportPaperBox();
// The framed content area of the stamped form: 2 cm from the left, 1 cm from the right and
// 1.5 cm from the top and bottom edge.
QRectF stampedContentArea(const QRectF &paper);

// Draws every page of the documents, in order, onto a page of `paper`, scaled down (never up)
// to fit and centred, not rotated. With `duplex` a document of an odd page count is followed by
// an empty page; with `numbers` every drawn page is reduced into the content area, framed, and
// gets its document's corner texts (Helvetica 10). A document whose bytes are no PDF
// contributes no pages. Written atomically; false (logged) when the file cannot be written,
// and an older file at the URL is then kept.
bool writeDrawnPDF(const QList<DrawnPDFDocument> &documents, const QRectF &paper, bool duplex,
                   bool numbers, const QUrl &url);

// Joins the PDFs, in order, into one file without redrawing them: byte blocks that are no PDF
// are left out, and with `duplex` an odd page count is followed by an empty page of the last
// page's size. Written atomically; false when nothing could be joined or the write failed, in
// which case the warning "Failed to write combined PDF to " and the URL is logged and the
// error alert "export.error.pdfWrite" queued, and an older file at the URL is kept.
bool writeJoinedPDF(const QUrl &url, const QList<QByteArray> &items, bool duplex);

// The bytes of the resource "Blank.pdf"; none (logged) when it is missing.
std::optional<QByteArray> placeholderPDFData();
// Copies "Blank.pdf" to the URL; an existing file is not replaced. False when the resource is
// missing (logged) or the copy fails (logged and presented).
bool exportPlaceholderPDF(const QUrl &url);
