/*
 * Lists a page's annotations as pairs of a document and an object number, and loads the object
 * again when its subtype is asked for. Both methods hold the document's lock while they use MuPDF,
 * and turn a failure there into a log line and an empty result. A value owns no MuPDF object, only
 * a share in the document, so it can outlive the page source it came from.
 */
#include "Platform/PDF/pdf-annotation.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/mupdf-document.h"

namespace platform {

QString PDFAnnotation::type() const
{
    if (!m_document)
        return {};
    fz_context *ctx = mupdf::threadContext();
    const auto lock = m_document->lock();
    const char *name = nullptr;
    // Declared after the lock, so its reference is dropped while the lock is still held. The name
    // belongs to MuPDF, hence the copy into a QString before either goes.
    mupdf::OwnedObject object(ctx);
    try {
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Reading an annotation", [&] {
            object.slot() = pdf_load_object(ctx, m_document->pdf(), m_object);
            name = pdf_to_name(ctx, pdf_dict_get(ctx, object.get(), PDF_NAME(Subtype)));
        });
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return {};
    }
    return QString::fromLatin1(name);
}

QList<PDFAnnotation> PDFAnnotation::of(const mupdf::PageSource &source)
{
    QList<PDFAnnotation> annotations;
    fz_context *ctx = mupdf::threadContext();
    const auto lock = source.document->lock();
    pdf_document *document = source.document->pdf();
    pdf_obj *list = nullptr;
    int count = 0;
    std::vector<int> numbers;
    try {
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Reading the page's annotations", [&] {
            pdf_obj *page = pdf_lookup_page_obj(ctx, document, source.number);
            list = pdf_dict_get(ctx, page, PDF_NAME(Annots));
            count = pdf_array_len(ctx, list);
        });
        // Sized between the two calls, so that the loop inside the second allocates nothing.
        // Entries left at -1 are skipped below.
        numbers.assign(size_t(count), -1);
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Reading the page's annotations", [&] {
            for (int i = 0; i < count; ++i) {
                pdf_obj *annotation = pdf_array_get(ctx, list, i);
                // A direct annotation has no number to name it; it travels with its page.
                if (pdf_is_indirect(ctx, annotation) && pdf_is_dict(ctx, annotation)
                    && !pdf_name_eq(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(Subtype)),
                                    PDF_NAME(Popup)))
                    numbers[size_t(i)] = pdf_to_num(ctx, annotation);
            }
        });
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return annotations;
    }
    for (const int number : numbers) {
        if (number < 0)
            continue;
        PDFAnnotation annotation;
        annotation.m_document = source.document;
        annotation.m_object = number;
        annotations.append(annotation);
    }
    return annotations;
}

} // namespace platform
