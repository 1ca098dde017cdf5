#pragma once

#include "Platform/PDF/pdf-page.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Keys of PDFDocument::documentAttributes, the entries of the PDF's document information.
namespace PDFDocumentAttribute {
inline const QString title = QStringLiteral("Title");
inline const QString author = QStringLiteral("Author");
inline const QString subject = QStringLiteral("Subject");
inline const QString creator = QStringLiteral("Creator");
inline const QString producer = QStringLiteral("Producer");
inline const QString keywords = QStringLiteral("Keywords");
inline const QString creationDate = QStringLiteral("CreationDate"); // a QDateTime
inline const QString modificationDate = QStringLiteral("ModDate"); // a QDateTime
} // namespace PDFDocumentAttribute

// A PDF document (the platform PDF kit's document): a list of pages and the document
// attributes. Reading keeps the file's pages as they are; writing makes a new PDF of the
// current pages in which every page has drawn itself (PDFPage::draw), so what a page draws
// over its content becomes part of the written page, and every page keeps its annotations.
//
// Pages are made when first asked for, by makePage(), so that a subclass decides their
// class. Not safe for concurrent changes, like the platform's documents.
class PDFDocument
{
public:
    // An empty document without attributes.
    PDFDocument();
    virtual ~PDFDocument();
    PDFDocument(const PDFDocument &) = delete;
    PDFDocument &operator=(const PDFDocument &) = delete;

    // The document of PDF bytes, or of the file at a local URL; none when they cannot be
    // read as PDF (the reason is logged as a warning).
    static std::unique_ptr<PDFDocument> fromData(const QByteArray &data);
    static std::unique_ptr<PDFDocument> fromURL(const QUrl &url);

    int pageCount() const { return int(m_pages.size()); }
    // The page at `index`; null outside 0 ..< pageCount().
    std::shared_ptr<PDFPage> page(int index) const;
    // The index of `page` in this document, or -1.
    int index(const PDFPage &page) const;

    // Page list edits. Throw PDFError (pageIndexOutOfRange) for an index outside the pages
    // (0 ... pageCount() for insertPage) and leave the document unchanged then.
    void insertPage(std::shared_ptr<PDFPage> page, int index);
    void removePage(int index);
    void exchangePage(int index, int otherIndex);

    // The document information: texts, and dates as QDateTime. None when the document has
    // no information dictionary (a new document, or a file without one).
    const std::optional<QVariantMap> &documentAttributes() const { return m_attributes; }
    void setDocumentAttributes(std::optional<QVariantMap> attributes);

    // The text of all pages in page order, each page's text followed by "\n"; none when no
    // page has text.
    std::optional<QString> string() const;

    // Every occurrence of `text` on every page, in page and text order (PDFPageText::find).
    struct FoundSelection
    {
        int pageIndex;
        PDFSelection selection;
    };
    QList<FoundSelection> findString(const QString &text, Qt::CaseSensitivity sensitivity) const;

    enum class PageDrawing {
        drawn, // every page draws itself into the written page (the platform's writing)
        contentOnly, // the pages' content only, as their PDF describes it
    };
    // The document as PDF bytes; none when it cannot be written (the reason is logged).
    std::optional<QByteArray> dataRepresentation(PageDrawing drawing = PageDrawing::drawn) const;
    // Writes dataRepresentation() to a local file, all or nothing; false when that fails.
    bool write(const QUrl &url) const;

    // The PDFs joined, in order, into one new PDF of their pages' content (contentOnly), with
    // the first PDF's document information: byte blocks that are no PDF are left out (logged),
    // and with `evenPageCounts` a PDF of an odd page count is followed by an empty page of the
    // last page's size. Each PDF is read, its pages copied (its objects once) and let go before
    // the next is read, and the copies are saved as they are. None when no block is a PDF or
    // the PDF cannot be written (logged).
    static std::optional<QByteArray> joinedData(const QList<QByteArray> &files,
                                                bool evenPageCounts);

protected:
    // Reads the pages and attributes of PDF bytes into this empty document. Throws
    // PDFError: cannotOpen, needsPassword, noPages (a PDF without pages is refused).
    void read(const QByteArray &data);

    // The object of a page read from the file, or of a page that a document that was read
    // inserts. The platform's page class by default.
    virtual std::shared_ptr<PDFPage> makePage(PDFPageContent content) const;

    // For the subclasses' own fromData and fromURL: T's empty document with the bytes read
    // into it, or none (logged).
    template<class T>
    static std::unique_ptr<T> readDocument(const std::optional<QByteArray> &data)
    {
        auto document = std::make_unique<T>();
        if (!data || !static_cast<PDFDocument &>(*document).readLogged(*data))
            return nullptr;
        return document;
    }
    static std::optional<QByteArray> readFile(const QUrl &url);

private:
    class Writer;

    bool readLogged(const QByteArray &data);
    std::shared_ptr<PDFPage> &slot(int index) const;

    // A page not yet asked for holds only its content; page() makes its object.
    struct Entry
    {
        std::shared_ptr<PDFPage> page;
        std::optional<PDFPageContent> content;
    };
    mutable std::vector<Entry> m_pages;
    std::optional<QVariantMap> m_attributes;
};

} // namespace platform
