#include "Platform/PDF/mupdf-document.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/mupdf-page-space.h"
#include "Platform/PDF/pdf-page.h"

#include <algorithm>
#include <vector>

namespace platform::mupdf {

namespace {

// Normalises a /Rotate value as MuPDF draws it: the nearest multiple of 90 in [0, 360).
int normalisedRotation(int rotate)
{
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    rotate = 90 * ((rotate + 45) / 90);
    return rotate == 360 ? 0 : rotate;
}

// The pages that the page tree holds, depth first; every node is visited once (marked), so
// loops end. Non-dictionaries are no pages.
std::vector<pdf_obj *> pageLeaves(fz_context *ctx, pdf_obj *root)
{
    std::vector<pdf_obj *> pending {root};
    std::vector<pdf_obj *> marked;
    std::vector<pdf_obj *> leaves;
    try {
        while (!pending.empty()) {
            pdf_obj *node = pending.back();
            pending.pop_back();
            int visit = 0;
            int kidCount = -1;
            call(ctx, PDFError::Code::cannotOpen, "Reading the page tree", [&] {
                visit = pdf_is_dict(ctx, node) && !pdf_mark_obj(ctx, node);
                pdf_obj *kids = visit ? pdf_dict_get(ctx, node, PDF_NAME(Kids)) : nullptr;
                kidCount = pdf_is_array(ctx, kids) ? pdf_array_len(ctx, kids) : -1;
            });
            if (!visit)
                continue;
            marked.push_back(node);
            if (kidCount < 0) {
                leaves.push_back(node);
                continue;
            }
            const size_t first = pending.size();
            pending.resize(first + size_t(kidCount));
            call(ctx, PDFError::Code::cannotOpen, "Reading the page tree", [&] {
                pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
                for (int i = 0; i < kidCount; ++i)
                    pending[first + size_t(kidCount - 1 - i)] = pdf_array_get(ctx, kids, i);
            });
        }
    } catch (const PDFError &) {
        // A tree that cannot be read to its end holds the pages found so far.
    }
    for (pdf_obj *node : marked)
        pdf_unmark_obj(ctx, node);
    return leaves;
}

// The number of pages, with a page tree that the engine can rely on. A damaged or hostile tree
// can claim any count and hold loops or stray nodes: page objects for such a count would take
// all memory, and the engine's lookups in such a tree can take hours. When the tree does not
// hold what it claims, it is replaced (in memory) by a flat one of the pages it does hold,
// each with its inherited attributes copied in.
int readPageTree(fz_context *ctx, pdf_document *document)
{
    int claimed = 0;
    pdf_obj *root = nullptr;
    call(ctx, PDFError::Code::cannotOpen, "Counting the PDF's pages", [&] {
        claimed = pdf_count_pages(ctx, document);
        root = pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/Pages");
    });
    const std::vector<pdf_obj *> leaves = pageLeaves(ctx, root);
    const int count = int(leaves.size());
    if (count == claimed)
        return count;
    QebLog::sharedObject().log(
        3,
        QStringLiteral("#pdf The page tree claims %1 pages and holds %2").arg(claimed).arg(count));
    try {
        call(ctx, PDFError::Code::cannotOpen, "Repairing the page tree", [&] {
            pdf_obj *pages = pdf_add_new_dict(ctx, document, 3);
            pdf_dict_put(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)),
                         PDF_NAME(Pages), pages);
            pdf_drop_obj(ctx, pages); // the catalogue holds it now
            pdf_dict_put(ctx, pages, PDF_NAME(Type), PDF_NAME(Pages));
            pdf_dict_put_int(ctx, pages, PDF_NAME(Count), count);
            pdf_obj *kids = pdf_dict_put_array(ctx, pages, PDF_NAME(Kids), count);
            for (pdf_obj *leaf : leaves) {
                pdf_flatten_inheritable_page_items(ctx, leaf);
                pdf_dict_put(ctx, leaf, PDF_NAME(Parent), pages);
                pdf_array_push(ctx, kids, leaf);
            }
        });
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return 0;
    }
    return count;
}

} // namespace

std::shared_ptr<Document> Document::open(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw PDFError(PDFError::Code::cannotOpen, QStringLiteral("There are no bytes to read"));
    fz_context *ctx = threadContext();
    OwnedStream stream(ctx);
    OwnedDocument document(ctx);
    call(ctx, PDFError::Code::cannotOpen, "Not a PDF, or damaged beyond repair", [&] {
        stream.slot() = fz_open_memory(ctx, reinterpret_cast<const unsigned char *>(bytes.data()),
                                       size_t(bytes.size()));
        document.slot() = pdf_open_document_with_stream(ctx, stream.get());
    });
    int needsPassword = 0;
    call(ctx, PDFError::Code::cannotOpen, "Opening the PDF", [&] {
        needsPassword = pdf_needs_password(ctx, document.get())
            && !pdf_authenticate_password(ctx, document.get(), "");
    });
    if (needsPassword)
        throw PDFError(PDFError::Code::needsPassword,
                       QStringLiteral("The PDF is protected by a password"));
    const int pageCount = readPageTree(ctx, document.get());
    return std::shared_ptr<Document>(new Document(bytes, document.release(), pageCount));
}

std::shared_ptr<Document> Document::adopt(pdf_document *document)
{
    fz_context *ctx = threadContext();
    OwnedDocument owned(ctx, document);
    int pageCount = 0;
    call(ctx, PDFError::Code::cannotOpen, "Counting the PDF's pages",
         [&] { pageCount = pdf_count_pages(ctx, owned.get()); });
    return std::shared_ptr<Document>(new Document({}, owned.release(), pageCount));
}

Document::~Document()
{
    try {
        pdf_drop_document(threadContext(), m_document);
    } catch (const PDFError &) {
        // A thread that cannot make a context cannot drop the document; it stays allocated.
    }
}

PageGeometry Document::geometry(fz_context *ctx, int number) const
{
    static pdf_obj *const boxKeys[] = {PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(BleedBox),
                                       PDF_NAME(TrimBox), PDF_NAME(ArtBox)};
    fz_rect rects[5];
    int declared[5] = {};
    int rotate = 0;
    call(ctx, PDFError::Code::unreadablePage, "Reading the page", [&] {
        pdf_obj *page = pdf_lookup_page_obj(ctx, m_document, number);
        for (int i = 0; i < 5; ++i) {
            pdf_obj *box = pdf_dict_get_inheritable(ctx, page, boxKeys[i]);
            declared[i] = pdf_is_array(ctx, box) && pdf_array_len(ctx, box) == 4;
            if (declared[i])
                rects[i] = pdf_to_rect(ctx, box);
        }
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    });

    PageGeometry geometry;
    for (int i = 0; i < 5; ++i) {
        if (declared[i])
            geometry.boxes[i] = toQRect(rects[i]);
    }
    if (!geometry.boxes[0])
        geometry.boxes[0] = pdfLetterPage;
    geometry.rotation = normalisedRotation(rotate);
    return geometry;
}

} // namespace platform::mupdf
