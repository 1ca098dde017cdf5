#pragma once

// Private to src/Platform/PDF.

#include "Platform/PDF/mupdf-context.h"

#include <QByteArray>
#include <QRectF>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::mupdf {

// The boxes and rotation that a page object declares, inherited values resolved.
struct PageGeometry
{
    // Media, crop, bleed, trim and art box, in the order of PDFDisplayBox; the media box is
    // always set ([0 0 612 792] when the page declares none), the others only when declared.
    std::array<std::optional<QRectF>, 5> boxes;
    int rotation = 0; // 0, 90, 180 or 270
};

// One MuPDF document that pages were read from. It is never changed after it was made, so
// pages of it can be shared between platform documents and written again and again. MuPDF
// lets any thread use a document, but only one at a time: every use holds lock().
class Document
{
public:
    // Reads PDF bytes (MuPDF repairs what it can; pages whose tree is lost are found by their
    // type). Throws PDFError: cannotOpen, needsPassword, noPages.
    static std::shared_ptr<Document> open(const QByteArray &bytes);
    // Takes over a document that was just made in memory.
    static std::shared_ptr<Document> adopt(pdf_document *document);

    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    int pageCount() const { return m_pageCount; }
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(m_mutex); }
    // The MuPDF document; use it only while holding lock().
    pdf_document *pdf() const { return m_document; }

    // The same file opened once more (no lock needed): a handle that no other user of this
    // document waits for. Null for a document made in memory, which has no bytes to open
    // again. Throws PDFError as open() does.
    std::shared_ptr<Document> openAgain() const;

    // Reads the geometry of page `number` (lock held). Throws PDFError (unreadablePage).
    PageGeometry geometry(fz_context *ctx, int number) const;

    // For measuring what a page adds to the file (PDFPage::ownDataSize), lock held: for each
    // object number, how many page listings use it through their content and resources,
    // counted at the first measure; and which walk over the objects saw each one last.
    mutable std::vector<int> objectPageUses;
    mutable bool objectPageUsesCounted = false;
    mutable std::vector<int> objectWalkStamps;
    mutable int objectWalks = 0;

private:
    Document(QByteArray given, QByteArray bytes, pdf_document *document, int pageCount)
        : m_given(std::move(given)), m_bytes(std::move(bytes)), m_document(document),
          m_pageCount(pageCount)
    { }

    // The bytes open() was given (openAgain() repeats its repairs on them); shared with
    // m_bytes unless opening had to change them.
    const QByteArray m_given;
    const QByteArray m_bytes; // MuPDF reads from these bytes for the document's life
    pdf_document *const m_document;
    const int m_pageCount;
    mutable std::mutex m_mutex;
};

// The calling thread's own opening of `shared` (Document::openAgain), kept for the few
// documents the thread used last and dropped when `shared` goes or the thread ends; so work
// such as drawing holds no lock that another thread's use of `shared` waits for. Null where
// there is none: a document made in memory, a file that does not open again, or a thread
// working isolated (PDFEngineIsolation), whose context must not reach the kept documents.
std::shared_ptr<const Document> threadCopy(const std::shared_ptr<const Document> &shared);

// Where a page's content comes from: a page of an unchanging document.
struct PageSource
{
    std::shared_ptr<const Document> document;
    int number = 0;
};

// One reference to an object of a document (behind platform::PDFObject): takes over a
// reference kept with pdf_keep_obj and drops it with the document's lock held.
struct ObjectHandle
{
    ObjectHandle(std::shared_ptr<const Document> document, pdf_obj *kept)
        : document(std::move(document)), object(kept)
    { }
    ~ObjectHandle();
    ObjectHandle(const ObjectHandle &) = delete;
    ObjectHandle &operator=(const ObjectHandle &) = delete;

    const std::shared_ptr<const Document> document;
    pdf_obj *const object;
};

} // namespace platform::mupdf
