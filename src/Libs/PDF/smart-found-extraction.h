#pragma once

#include "Libs/PDF/smart-found.h"

#include <QRectF>

namespace platform {
class PDFPage;
}
class SmartPDFDocument;

// Positioned text of PDF pages as found content. A found page has the media box's size and
// one item per line or per word, each with a box and a text and nothing else; items keep the
// engine's order. Text, selections and bounds are the PDF engine's (PDFPage::text). None of
// these fail: what cannot be read gives fewer items. Any thread may call them.

// The box of found content for `bounds` (page space) on a page with `mediaBox`: measured from
// the media box's top-left corner, as the text layer and the recognition image measure it, so
// a media box that does not start at the origin moves nothing.
SmartFoundBox foundBox(const QRectF &bounds, const QRectF &mediaBox);
// The other way: a box of found content (x, y, w, h from the media box's top-left corner) as a
// rectangle in page space.
QRectF foundBoxPageRect(const QRectF &box, const QRectF &mediaBox);

// One item per line of the media box's text, its text trimmed of white space.
SmartFoundPage extractFoundPage(const platform::PDFPage &page);
// One item per word (a run of characters that are not white space) of the page's text.
SmartFoundPage extractFoundWords(const platform::PDFPage &page);

// Found documents of the SmartPDFPages of a document, in order, with the document's author
// and creator and the source "pdf".
// The words of the first maxPages pages (none for 0 or less) and of the last page, with empty
// pages between, and the text of all pages.
SmartFoundDocument extractFoundDocument(const SmartPDFDocument &document, int maxPages);
// The lines of every page, no text.
SmartFoundDocument extractFoundLineDocument(const SmartPDFDocument &document);
// Per page the found page it keeps when that has items, else its lines; no text.
SmartFoundDocument foundDocumentReusingPages(const SmartPDFDocument &document);
