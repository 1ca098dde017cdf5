#pragma once

#include <QList>
#include <QString>
#include <memory>

namespace platform {

namespace mupdf {
class Document;
struct PageSource;
} // namespace mupdf

// An annotation of a PDF page (a link, a note, a highlight, ...) as the file it was read from
// holds it. Values are cheap to copy and equal when they are the same object of the same file.
// Adding one to another page (PDFPage::addAnnotation) puts a copy of it on that page when the
// page is written.
class PDFAnnotation
{
public:
    // The subtype as the file names it: "Link", "Text", "Highlight", ...
    QString type() const;

    bool operator==(const PDFAnnotation &other) const
    {
        return m_document == other.m_document && m_object == other.m_object;
    }

    // The annotations that the page of `source` lists, in their order; pop-up windows of notes
    // are left out (they belong to their note). Empty when the page cannot be read (logged).
    static QList<PDFAnnotation> of(const mupdf::PageSource &source);

private:
    friend class PDFDocument;

    std::shared_ptr<const mupdf::Document> m_document;
    int m_object = 0; // the number of its object in that file
};

} // namespace platform
