#include "Platform/PDF/pdf-document.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/mupdf-document.h"
#include "Platform/PDF/mupdf-page-space.h"
#include "Platform/PDF/pdf-content-writer.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <iterator>
#include <map>
#include <vector>

namespace platform {

namespace {

constexpr std::uint8_t warningLevel = 3;

void logWarning(const QString &message, std::source_location at = std::source_location::current())
{
    QebLog::sharedObject().log(warningLevel, QStringLiteral("#pdf ") + message, at);
}

// The text entries of the document information, in this order, then the two dates.
const QString *const textAttributes[] = {
    &PDFDocumentAttribute::title,   &PDFDocumentAttribute::author,
    &PDFDocumentAttribute::subject, &PDFDocumentAttribute::keywords,
    &PDFDocumentAttribute::creator, &PDFDocumentAttribute::producer,
};
constexpr int textAttributeCount = 6;
const QString *const dateAttributes[]
    = {&PDFDocumentAttribute::creationDate, &PDFDocumentAttribute::modificationDate};

pdf_obj *textAttributeName(int i)
{
    static pdf_obj *const names[] = {PDF_NAME(Title),    PDF_NAME(Author),  PDF_NAME(Subject),
                                     PDF_NAME(Keywords), PDF_NAME(Creator), PDF_NAME(Producer)};
    return names[i];
}

pdf_obj *dateAttributeName(int i)
{
    static pdf_obj *const names[] = {PDF_NAME(CreationDate), PDF_NAME(ModDate)};
    return names[i];
}

std::optional<QVariantMap> readAttributes(const mupdf::Document &document)
{
    fz_context *ctx = mupdf::threadContext();
    const auto lock = document.lock();
    int present = 0;
    const char *texts[textAttributeCount] = {};
    int64_t dates[2] = {-1, -1};
    mupdf::call(ctx, PDFError::Code::cannotOpen, "Reading the document information", [&] {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, document.pdf()), PDF_NAME(Info));
        present = pdf_is_dict(ctx, info);
        if (!present)
            return;
        for (int i = 0; i < textAttributeCount; ++i) {
            pdf_obj *value = pdf_dict_get(ctx, info, textAttributeName(i));
            if (pdf_is_string(ctx, value))
                texts[i] = pdf_to_text_string(ctx, value);
        }
        for (int i = 0; i < 2; ++i) {
            if (pdf_is_string(ctx, pdf_dict_get(ctx, info, dateAttributeName(i))))
                dates[i] = pdf_dict_get_date(ctx, info, dateAttributeName(i));
        }
    });
    if (!present)
        return std::nullopt;
    QVariantMap attributes;
    for (int i = 0; i < textAttributeCount; ++i) {
        if (texts[i])
            attributes.insert(*textAttributes[i], QString::fromUtf8(texts[i]));
    }
    for (int i = 0; i < 2; ++i) {
        if (dates[i] >= 0)
            attributes.insert(*dateAttributes[i], QDateTime::fromSecsSinceEpoch(dates[i], Qt::UTC));
    }
    return attributes;
}

// What a copied page takes from its file (inherited entries included), as the engine copies it.
const std::vector<pdf_obj *> &copiedPageKeys()
{
    static const std::vector<pdf_obj *> keys
        = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox),
           PDF_NAME(CropBox),  PDF_NAME(BleedBox),  PDF_NAME(TrimBox),
           PDF_NAME(ArtBox),   PDF_NAME(Rotate),    PDF_NAME(UserUnit)};
    return keys;
}

// Replaces, among what the entries `keys` of `root` lead to in `document` (lock held), every
// reference to an object that the file does not have by null, which is what such a reference
// means: copying refuses those references, while reading and drawing take them as null.
// Throws PDFError.
void nullDanglingReferences(fz_context *ctx, pdf_document *document, pdf_obj *root,
                            const std::vector<pdf_obj *> &keys)
{
    int xrefLength = 0;
    const int keyCount = int(keys.size());
    std::vector<pdf_obj *> pending;
    std::vector<pdf_obj *> marked;
    mupdf::call(ctx, PDFError::Code::cannotWrite, "Checking a page's references",
                [&] { xrefLength = pdf_xref_len(ctx, document); });
    // The root is looked at through its keys only, so that the walk does not climb the page
    // tree.
    std::vector<pdf_obj *> found;
    const auto look = [&](pdf_obj *container, int count, bool pageItself) {
        found.assign(size_t(count), nullptr);
        mupdf::call(ctx, PDFError::Code::cannotWrite, "Checking a page's references", [&] {
            const int isDict = pdf_is_dict(ctx, container);
            for (int i = 0; i < count; ++i) {
                pdf_obj *key = pageItself ? keys[i]
                    : isDict              ? pdf_dict_get_key(ctx, container, i)
                                          : nullptr;
                pdf_obj *entry
                    = key ? pdf_dict_get(ctx, container, key) : pdf_array_get(ctx, container, i);
                if (pdf_is_indirect(ctx, entry)) {
                    const int number = pdf_to_num(ctx, entry);
                    if (number <= 0 || number >= xrefLength) {
                        if (key)
                            pdf_dict_put(ctx, container, key, PDF_NULL);
                        else
                            pdf_array_put(ctx, container, i, PDF_NULL);
                        continue;
                    }
                    pdf_obj *target = pdf_resolve_indirect(ctx, entry);
                    if ((pdf_is_dict(ctx, target) || pdf_is_array(ctx, target))
                        && !pdf_mark_obj(ctx, target))
                        found[size_t(i)] = target;
                } else if (pdf_is_dict(ctx, entry) || pdf_is_array(ctx, entry)) {
                    found[size_t(i)] = entry;
                }
            }
        });
        for (pdf_obj *next : found) {
            if (!next)
                continue;
            pending.push_back(next);
            // Direct objects cannot be marked; they cannot take part in a loop either.
            marked.push_back(next);
        }
    };
    try {
        look(root, keyCount, true);
        while (!pending.empty()) {
            pdf_obj *container = pending.back();
            pending.pop_back();
            int count = 0;
            mupdf::call(ctx, PDFError::Code::cannotWrite, "Checking a page's references", [&] {
                count = pdf_is_dict(ctx, container) ? pdf_dict_len(ctx, container)
                                                    : pdf_array_len(ctx, container);
            });
            look(container, count, false);
        }
    } catch (...) {
        for (pdf_obj *object : marked)
            pdf_unmark_obj(ctx, object);
        throw;
    }
    for (pdf_obj *object : marked)
        pdf_unmark_obj(ctx, object);
}

// Keeps only the streams among a written page's content: an array of content may hold no
// other object, and a null in it (a reference to nothing, copied) makes the file invalid.
void keepContentStreams(fz_context *ctx, pdf_obj *pageObject)
{
    mupdf::call(ctx, PDFError::Code::cannotWrite, "Checking a page's content", [&] {
        pdf_obj *contents = pdf_dict_get(ctx, pageObject, PDF_NAME(Contents));
        if (pdf_is_array(ctx, contents)) {
            for (int i = pdf_array_len(ctx, contents) - 1; i >= 0; --i) {
                if (!pdf_is_stream(ctx, pdf_array_get(ctx, contents, i)))
                    pdf_array_delete(ctx, contents, i);
            }
        } else if (contents && !pdf_is_stream(ctx, contents)) {
            pdf_dict_del(ctx, pageObject, PDF_NAME(Contents));
        }
    });
}

} // namespace

// Makes a PDF page by page: each page is copied from its file (the pages of one file share
// their copied resources), gets its rotation and, when asked, draws itself into its copy.
class PDFDocument::Writer
{
public:
    // How the file is saved: `compact` collects unused objects and compresses the streams left
    // uncompressed, for files this program draws; a join keeps its copied objects as they are.
    Writer(PageDrawing drawing, bool compact)
        : m_drawing(drawing), m_compact(compact), m_ctx(mupdf::threadContext()), m_out(m_ctx)
    {
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Making the PDF",
                    [&] { m_out.slot() = pdf_create_document(m_ctx); });
        m_fonts.emplace(m_ctx, m_out.get());
    }

    // The whole document: its pages and attributes.
    QByteArray write(const PDFDocument &document)
    {
        for (int i = 0; i < document.pageCount(); ++i)
            add(*document.page(i));
        return finish(document.documentAttributes());
    }

    // Appends the page.
    void add(PDFPage &page) { writePage(page); }
    int pageCount() const { return m_pageCount; }
    // Lets go of what was copied from the files so far: their pages are written, and a file
    // that goes away may leave its address to the next.
    void releaseSources() { m_maps.clear(); }
    // The PDF with the document information `attributes`.
    QByteArray finish(const std::optional<QVariantMap> &attributes)
    {
        // A page lost on the way fails the save instead of making a shorter file.
        if (const int written = countPages(); written != m_pageCount)
            throw PDFError(PDFError::Code::cannotWrite,
                           QStringLiteral("The written PDF holds %1 of its %2 pages")
                               .arg(written)
                               .arg(m_pageCount));
        m_fonts->finish();
        writeAttributes(attributes);
        return bytes();
    }

private:
    void writePage(PDFPage &page)
    {
        const auto &source = page.content().m_source;
        mupdf::OwnedObject pageObject(m_ctx);
        if (source && page.hasUnderlyingPage())
            pageObject.slot() = copyPage(*source);
        else
            pageObject.slot() = addBlankPage(page.bounds(PDFDisplayBox::mediaBox));
        ++m_pageCount;
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Writing a page", [&] {
            pdf_dict_put_int(m_ctx, pageObject.get(), PDF_NAME(Rotate), page.rotation());
            if (const std::optional<QRectF> paper = page.writtenMediaBox()) {
                pdf_dict_put_rect(m_ctx, pageObject.get(), PDF_NAME(MediaBox),
                                  mupdf::toRect(*paper));
                for (pdf_obj *name :
                     {PDF_NAME(CropBox), PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox)})
                    pdf_dict_del(m_ctx, pageObject.get(), name);
            }
        });
        keepContentStreams(m_ctx, pageObject.get());
        writeAnnotations(page, pageObject.get());
        if (m_drawing == PageDrawing::contentOnly)
            return;
        mupdf::PageContentWriter writer(page, m_ctx, m_out.get(), pageObject.get(), *m_fonts);
        page.draw(PDFDisplayBox::mediaBox, writer);
        writer.apply();
    }

    // The objects copied from one file are copied once.
    pdf_graft_map *graftMap(const mupdf::Document *source)
    {
        auto &map = m_maps[source];
        if (!map) {
            map = std::make_unique<mupdf::OwnedGraftMap>(m_ctx);
            mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying pages",
                        [&] { map->slot() = pdf_new_graft_map(m_ctx, m_out.get()); });
        }
        return map->get();
    }

    // Copies the page with its objects and answers its written page object (a reference the
    // caller owns). A page whose references lead nowhere is copied with those references as
    // null, as it reads and draws. A page that still cannot be copied fails the write
    // (PDFError cannotWrite): written blank, it would be lost.
    pdf_obj *copyPage(const mupdf::PageSource &source)
    {
        const auto lock = source.document->lock();
        pdf_document *from = source.document->pdf();
        pdf_obj *written = nullptr;
        copyRepairing(source.document.get(), [&](bool repair) {
            if (repair) {
                pdf_obj *pageObject = nullptr;
                mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying a page",
                            [&] { pageObject = pdf_lookup_page_obj(m_ctx, from, source.number); });
                nullDanglingReferences(m_ctx, from, pageObject, copiedPageKeys());
            }
            written = graftPage(graftMap(source.document.get()), from, source.number);
        });
        return written;
    }

    // Runs `copy(false)`, and when that fails `copy(true)`, which is to null the references to
    // missing objects first. Throws the second attempt's PDFError.
    template<class Copy>
    void copyRepairing(const mupdf::Document *source, Copy &&copy)
    {
        try {
            copy(false);
            return;
        } catch (const PDFError &error) {
            logWarning(error.message()
                       + QStringLiteral("; copying it again without references to missing "
                                        "objects"));
        }
        // The failed copy may have left half-copied objects in the map, and unused objects in
        // the file, which saving then leaves out.
        m_maps.erase(source);
        m_repaired = true;
        copy(true);
    }

    // One attempt at copying a page, as the engine grafts one, answering the written page
    // object (owned by the caller) so that it is not looked up again in the page tree. A failed
    // attempt leaves no page behind.
    pdf_obj *graftPage(pdf_graft_map *map, pdf_document *from, int number)
    {
        const int before = m_pageCount;
        mupdf::OwnedObject page(m_ctx);
        mupdf::OwnedObject reference(m_ctx);
        try {
            mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying a page", [&] {
                pdf_obj *original = pdf_lookup_page_obj(m_ctx, from, number);
                page.slot() = pdf_new_dict(m_ctx, m_out.get(), 4);
                pdf_dict_put(m_ctx, page.get(), PDF_NAME(Type), PDF_NAME(Page));
                for (pdf_obj *key : copiedPageKeys()) {
                    if (pdf_obj *value = pdf_dict_get_inheritable(m_ctx, original, key))
                        pdf_dict_put_drop(m_ctx, page.get(), key,
                                          pdf_graft_mapped_object(m_ctx, map, value));
                }
                reference.slot() = pdf_add_object(m_ctx, m_out.get(), page.get());
                pdf_insert_page(m_ctx, m_out.get(), -1, reference.get());
            });
        } catch (const PDFError &) {
            if (countPages() > before)
                mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying a page",
                            [&] { pdf_delete_page(m_ctx, m_out.get(), before); });
            throw;
        }
        return reference.release();
    }

    // Copies the page's annotations, its file's and those added to it, onto its written page
    // (copying a page takes its content, not its annotations). A copy leaves out what links it
    // to other pages (its page, pop-up, parent, a jump within the file): those would drag
    // pages along that the written document does not show.
    void writeAnnotations(const PDFPage &page, pdf_obj *pageObject)
    {
        for (const PDFAnnotation &annotation : page.annotations()) {
            if (!annotation.m_document)
                continue;
            try {
                copyRepairing(annotation.m_document.get(),
                              [&](bool repair) { copyAnnotation(annotation, pageObject, repair); });
            } catch (const PDFError &error) {
                logWarning(error.message() + QStringLiteral("; the annotation is left out"));
            }
        }
    }

    // With `repair`, references to objects the file lacks become null first.
    void copyAnnotation(const PDFAnnotation &annotation, pdf_obj *pageObject, bool repair)
    {
        pdf_graft_map *map = graftMap(annotation.m_document.get());
        const auto lock = annotation.m_document->lock();
        pdf_document *source = annotation.m_document->pdf();
        mupdf::OwnedObject original(m_ctx);
        mupdf::OwnedObject copy(m_ctx);
        mupdf::OwnedObject grafted(m_ctx);
        mupdf::OwnedObject reference(m_ctx);
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying an annotation", [&] {
            original.slot() = pdf_load_object(m_ctx, source, annotation.m_object);
            copy.slot() = pdf_copy_dict(m_ctx, original.get());
            pdf_dict_del(m_ctx, copy.get(), PDF_NAME(P));
            pdf_dict_del(m_ctx, copy.get(), PDF_NAME(Popup));
            pdf_dict_del(m_ctx, copy.get(), PDF_NAME(Parent));
            pdf_dict_del(m_ctx, copy.get(), PDF_NAME(Dest));
            if (pdf_name_eq(m_ctx, pdf_dict_getp(m_ctx, copy.get(), "A/S"), PDF_NAME(GoTo)))
                pdf_dict_del(m_ctx, copy.get(), PDF_NAME(A));
        });
        if (repair) {
            std::vector<pdf_obj *> keys;
            int count = 0;
            mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying an annotation",
                        [&] { count = pdf_dict_len(m_ctx, copy.get()); });
            keys.resize(size_t(count));
            mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying an annotation", [&] {
                for (int i = 0; i < count; ++i)
                    keys[size_t(i)] = pdf_dict_get_key(m_ctx, copy.get(), i);
            });
            nullDanglingReferences(m_ctx, source, copy.get(), keys);
        }
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Copying an annotation", [&] {
            grafted.slot() = pdf_graft_mapped_object(m_ctx, map, copy.get());
            reference.slot() = pdf_add_object(m_ctx, m_out.get(), grafted.get());
            pdf_dict_put(m_ctx, reference.get(), PDF_NAME(P), pageObject);
            pdf_obj *list = pdf_dict_get(m_ctx, pageObject, PDF_NAME(Annots));
            if (!pdf_is_array(m_ctx, list))
                list = pdf_dict_put_array(m_ctx, pageObject, PDF_NAME(Annots), 1);
            pdf_array_push(m_ctx, list, reference.get());
        });
    }

    // Answers the written page object (owned by the caller).
    pdf_obj *addBlankPage(const QRectF &mediaBox)
    {
        mupdf::OwnedObject resources(m_ctx);
        mupdf::OwnedObject page(m_ctx);
        mupdf::OwnedBuffer contents(m_ctx);
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Writing a blank page", [&] {
            resources.slot() = pdf_new_dict(m_ctx, m_out.get(), 1);
            contents.slot() = fz_new_buffer(m_ctx, 1);
            page.slot() = pdf_add_page(m_ctx, m_out.get(), mupdf::toRect(mediaBox), 0,
                                       resources.get(), contents.get());
            pdf_insert_page(m_ctx, m_out.get(), -1, page.get());
        });
        return page.release();
    }

    int countPages()
    {
        int count = 0;
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Counting pages",
                    [&] { count = pdf_count_pages(m_ctx, m_out.get()); });
        return count;
    }

    void writeAttributes(const std::optional<QVariantMap> &attributes)
    {
        if (!attributes)
            return;
        std::vector<QByteArray> texts(textAttributeCount);
        bool hasText[textAttributeCount] = {};
        for (int i = 0; i < textAttributeCount; ++i) {
            const QVariant value = attributes->value(*textAttributes[i]);
            hasText[i] = value.isValid();
            texts[size_t(i)] = value.toString().toUtf8();
        }
        int64_t dates[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const QDateTime date = attributes->value(*dateAttributes[i]).toDateTime();
            if (date.isValid())
                dates[i] = date.toSecsSinceEpoch();
        }
        mupdf::OwnedObject info(m_ctx);
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Writing the document information", [&] {
            info.slot() = pdf_add_new_dict(m_ctx, m_out.get(), 8);
            for (int i = 0; i < textAttributeCount; ++i) {
                if (hasText[i])
                    pdf_dict_put_text_string(m_ctx, info.get(), textAttributeName(i),
                                             texts[size_t(i)].constData());
            }
            for (int i = 0; i < 2; ++i) {
                if (dates[i] >= 0)
                    pdf_dict_put_date(m_ctx, info.get(), dateAttributeName(i), dates[i]);
            }
            pdf_dict_put(m_ctx, pdf_trailer(m_ctx, m_out.get()), PDF_NAME(Info), info.get());
        });
    }

    QByteArray bytes()
    {
        mupdf::OwnedBuffer buffer(m_ctx);
        mupdf::OwnedOutput output(m_ctx);
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = m_compact ? 1 : 0;
        options.do_garbage = m_compact || m_repaired ? 1 : 0;
        unsigned char *data = nullptr;
        size_t length = 0;
        mupdf::call(m_ctx, PDFError::Code::cannotWrite, "Writing the PDF", [&] {
            buffer.slot() = fz_new_buffer(m_ctx, 64 * 1024);
            output.slot() = fz_new_output_with_buffer(m_ctx, buffer.get());
            pdf_write_document(m_ctx, m_out.get(), output.get(), &options);
            fz_close_output(m_ctx, output.get());
            length = fz_buffer_storage(m_ctx, buffer.get(), &data);
        });
        return QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    }

    const PageDrawing m_drawing;
    const bool m_compact;
    fz_context *m_ctx;
    // The fonts and graft maps are declared after the document they write into: they go first.
    mupdf::OwnedDocument m_out;
    std::optional<mupdf::TextFonts> m_fonts;
    std::map<const mupdf::Document *, std::unique_ptr<mupdf::OwnedGraftMap>> m_maps;
    int m_pageCount = 0;
    bool m_repaired = false; // a copy was made again after a failed one
};

PDFDocument::PDFDocument() = default;

PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::fromData(const QByteArray &data)
{
    return readDocument<PDFDocument>(data);
}

std::unique_ptr<PDFDocument> PDFDocument::fromURL(const QUrl &url)
{
    return readDocument<PDFDocument>(readFile(url));
}

std::optional<QByteArray> PDFDocument::readFile(const QUrl &url)
{
    if (!url.isLocalFile()) {
        logWarning(QStringLiteral("Cannot read PDF from a URL that is no local file: ")
                   + url.toString());
        return std::nullopt;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        logWarning(QStringLiteral("Cannot read PDF file ") + file.fileName() + QStringLiteral(": ")
                   + file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

bool PDFDocument::readLogged(const QByteArray &data)
{
    try {
        read(data);
        return true;
    } catch (const PDFError &error) {
        logWarning(QStringLiteral("Cannot read PDF: ") + error.message());
        return false;
    }
}

void PDFDocument::read(const QByteArray &data)
{
    const std::shared_ptr<const mupdf::Document> document = mupdf::Document::open(data);
    std::optional<QVariantMap> attributes = readAttributes(*document);
    std::vector<Entry> pages(size_t(document->pageCount()));
    for (int i = 0; i < document->pageCount(); ++i) {
        PDFPageContent content;
        content.m_source
            = std::make_shared<const mupdf::PageSource>(mupdf::PageSource {document, i});
        pages[size_t(i)].content = std::move(content);
    }
    m_pages = std::move(pages);
    m_attributes = std::move(attributes);
}

std::shared_ptr<PDFPage> PDFDocument::makePage(PDFPageContent content) const
{
    return std::make_shared<PDFPage>(std::move(content));
}

std::shared_ptr<PDFPage> &PDFDocument::slot(int index) const
{
    Entry &entry = m_pages[size_t(index)];
    if (!entry.page) {
        entry.page = makePage(std::move(*entry.content));
        entry.content.reset();
    }
    return entry.page;
}

std::shared_ptr<PDFPage> PDFDocument::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    return slot(index);
}

int PDFDocument::index(const PDFPage &page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].page.get() == &page)
            return int(i);
    }
    return -1;
}

void PDFDocument::insertPage(std::shared_ptr<PDFPage> page, int index)
{
    if (index < 0 || index > pageCount())
        throw PDFError(
            PDFError::Code::pageIndexOutOfRange,
            QStringLiteral("No place %1 for a page among %2 pages").arg(index).arg(pageCount()));
    if (!page) {
        logWarning(QStringLiteral("No page to insert"));
        return;
    }
    m_pages.insert(m_pages.begin() + index, Entry {std::move(page), std::nullopt});
}

void PDFDocument::removePage(int index)
{
    if (index < 0 || index >= pageCount())
        throw PDFError(PDFError::Code::pageIndexOutOfRange,
                       QStringLiteral("No page %1 among %2 pages").arg(index).arg(pageCount()));
    m_pages.erase(m_pages.begin() + index);
}

void PDFDocument::exchangePage(int index, int otherIndex)
{
    for (int i : {index, otherIndex}) {
        if (i < 0 || i >= pageCount())
            throw PDFError(PDFError::Code::pageIndexOutOfRange,
                           QStringLiteral("No page %1 among %2 pages").arg(i).arg(pageCount()));
    }
    std::swap(m_pages[size_t(index)], m_pages[size_t(otherIndex)]);
}

void PDFDocument::setDocumentAttributes(std::optional<QVariantMap> attributes)
{
    m_attributes = std::move(attributes);
}

std::optional<QString> PDFDocument::string() const
{
    QString text;
    for (int i = 0; i < pageCount(); ++i)
        text.append(page(i)->string());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QList<PDFDocument::FoundSelection> PDFDocument::findString(const QString &text,
                                                           Qt::CaseSensitivity sensitivity) const
{
    QList<FoundSelection> found;
    if (text.isEmpty())
        return found;
    for (int i = 0; i < pageCount(); ++i) {
        for (const PDFSelection &selection : page(i)->text()->find(text, sensitivity))
            found.append({i, selection});
    }
    return found;
}

std::optional<QByteArray> PDFDocument::dataRepresentation(PageDrawing drawing) const
{
    try {
        return Writer(drawing, true).write(*this);
    } catch (const PDFError &error) {
        logWarning(QStringLiteral("Cannot write PDF: ") + error.message());
        return std::nullopt;
    }
}

std::optional<QByteArray> PDFDocument::joinedData(const QList<QByteArray> &files,
                                                  bool evenPageCounts)
{
    try {
        std::optional<Writer> writer;
        std::optional<QVariantMap> attributes;
        std::shared_ptr<PDFPage> last;
        for (const QByteArray &file : files) {
            const std::unique_ptr<PDFDocument> document = fromData(file);
            if (!document)
                continue;
            const bool first = !writer;
            if (first) {
                writer.emplace(PageDrawing::contentOnly, false);
                attributes = document->documentAttributes();
            }
            const int pages = document->pageCount();
            for (int i = 0; i < pages; ++i) {
                // The first file's pages all count, an unreadable one as blank; the others'
                // unreadable pages are left out.
                std::shared_ptr<PDFPage> page = document->page(i);
                if (!page || (!first && !page->hasUnderlyingPage()))
                    continue;
                writer->add(*page);
                last = std::move(page);
            }
            if (evenPageCounts && pages % 2 == 1 && last) {
                writer->add(*std::make_shared<PDFPage>(
                    PDFPageContent::blank(last->bounds(PDFDisplayBox::mediaBox))));
            }
            writer->releaseSources();
        }
        if (!writer)
            return std::nullopt;
        return writer->finish(attributes);
    } catch (const PDFError &error) {
        logWarning(QStringLiteral("Cannot write PDF: ") + error.message());
        return std::nullopt;
    }
}

bool PDFDocument::write(const QUrl &url) const
{
    const std::optional<QByteArray> data = dataRepresentation();
    if (!data || !url.isLocalFile())
        return false;
    QSaveFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size()) {
        logWarning(QStringLiteral("Cannot write PDF file ") + url.toLocalFile()
                   + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return file.commit();
}

} // namespace platform
