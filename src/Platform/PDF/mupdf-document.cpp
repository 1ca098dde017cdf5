#include "Platform/PDF/mupdf-document.h"

#include "Platform/PDF/mupdf-page-space.h"

namespace platform::mupdf {

namespace {

constexpr QRectF letterPage(0, 0, 612, 792);

// Normalises a /Rotate value as MuPDF draws it: the nearest multiple of 90 in [0, 360).
int normalisedRotation(int rotate)
{
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    rotate = 90 * ((rotate + 45) / 90);
    return rotate == 360 ? 0 : rotate;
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
    int pageCount = 0;
    call(ctx, PDFError::Code::cannotOpen, "Counting the PDF's pages",
         [&] { pageCount = pdf_count_pages(ctx, document.get()); });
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
        geometry.boxes[0] = letterPage;
    geometry.rotation = normalisedRotation(rotate);
    return geometry;
}

} // namespace platform::mupdf
