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

// More pages than any real document has: a tree that lists nodes over and over (each listing
// is a page) stops here instead of taking all memory.
constexpr size_t maxPages = 1 << 20;

// Whether a page tree node is an inner node: one that says so, or one without a type that
// lists kids (as the engine's own lookup decides).
bool isPagesNode(fz_context *ctx, pdf_obj *node)
{
    pdf_obj *type = pdf_dict_get(ctx, node, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
}

// The pages that the page tree holds, depth first. Only inner nodes are guarded against loops:
// a node on the path to itself is left out, while a page listed twice is two pages, as every
// reader shows it. Non-dictionaries are no pages.
std::vector<pdf_obj *> pageLeaves(fz_context *ctx, pdf_obj *root)
{
    // An entry with `leave` set unmarks its node: the walk has left that node's subtree.
    struct Step
    {
        pdf_obj *node;
        bool leave;
    };
    std::vector<Step> pending {{root, false}};
    std::vector<pdf_obj *> marked;
    std::vector<pdf_obj *> leaves;
    try {
        while (!pending.empty() && leaves.size() < maxPages) {
            const Step step = pending.back();
            pending.pop_back();
            if (step.leave) {
                call(ctx, PDFError::Code::cannotOpen, "Reading the page tree",
                     [&] { pdf_unmark_obj(ctx, step.node); });
                marked.pop_back();
                continue;
            }
            pdf_obj *node = step.node;
            int kind = 0; // 0: no page, 1: a page, 2: an inner node entered
            int kidCount = 0;
            call(ctx, PDFError::Code::cannotOpen, "Reading the page tree", [&] {
                if (!pdf_is_dict(ctx, node))
                    return;
                if (!isPagesNode(ctx, node)) {
                    kind = 1;
                    return;
                }
                if (pdf_mark_obj(ctx, node))
                    return;
                kind = 2;
                kidCount = pdf_array_len(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
            });
            if (kind == 1) {
                leaves.push_back(node);
                continue;
            }
            if (kind == 0)
                continue;
            marked.push_back(node);
            pending.push_back({node, true});
            const size_t first = pending.size();
            pending.resize(first + size_t(kidCount));
            call(ctx, PDFError::Code::cannotOpen, "Reading the page tree", [&] {
                pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
                for (int i = 0; i < kidCount; ++i)
                    pending[first + size_t(kidCount - 1 - i)]
                        = {pdf_array_get(ctx, kids, i), false};
            });
        }
    } catch (const PDFError &) {
        // A tree that cannot be read to its end holds the pages found so far.
    }
    for (pdf_obj *node : marked)
        pdf_unmark_obj(ctx, node);
    return leaves;
}

// The page objects of a file whose page tree gives none (its catalogue or tree is lost): every
// object that says it is a page, in the order of their numbers, as the engine's repair of a
// lost catalogue finds objects by their type.
std::vector<pdf_obj *> pagesByType(fz_context *ctx, pdf_document *document)
{
    std::vector<pdf_obj *> pages;
    int count = 0;
    call(ctx, PDFError::Code::cannotOpen, "Looking for pages",
         [&] { count = pdf_xref_len(ctx, document); });
    for (int number = 1; number < count && pages.size() < maxPages; ++number) {
        pdf_obj *page = nullptr;
        try {
            call(ctx, PDFError::Code::cannotOpen, "Looking for pages", [&] {
                pdf_obj *object = pdf_load_object(ctx, document, number);
                if (pdf_is_dict(ctx, object)
                    && pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Type)), PDF_NAME(Page)))
                    page = object;
                else
                    pdf_drop_obj(ctx, object);
            });
        } catch (const PDFError &) {
            continue; // an object that cannot be read is no page
        }
        if (page) {
            pdf_drop_obj(ctx, page); // the document's cache holds it
            pages.push_back(page);
        }
    }
    return pages;
}

// The numbers and offsets that an object stream's head lists, read as the engine reads them.
std::vector<std::pair<int, int>> objectStreamHead(const QByteArray &head, int count)
{
    std::vector<std::pair<int, int>> entries;
    const QList<QByteArray> words = head.simplified().split(' ');
    for (qsizetype i = 0; i + 1 < words.size() && int(entries.size()) < count; i += 2) {
        bool numberRead = false;
        bool offsetRead = false;
        const int number = words[i].toInt(&numberRead);
        const int offset = words[i + 1].toInt(&offsetRead);
        if (!numberRead || !offsetRead || number <= 0 || offset < 0)
            break;
        entries.emplace_back(number, offset);
    }
    return entries;
}

// Higher object numbers than any real file uses: the cross-reference grows to the highest
// number recovered, and a hostile one would make it take all memory.
constexpr int maxRecoveredNumber = 1 << 20;

// A repaired file's cross-reference is as long as the highest object number at the top level
// of the file: the engine's repair leaves out objects stored in object streams under higher
// numbers (as files whose cross-reference stream is itself stored in an object stream have
// them), and a page among them would be lost. They are read from their streams and added;
// the result is how many.
int recoverCompressedObjects(fz_context *ctx, pdf_document *document)
{
    int length = 0;
    call(ctx, PDFError::Code::cannotOpen, "Looking for objects",
         [&] { length = pdf_xref_len(ctx, document); });
    int added = 0;
    for (int number = 1; number < length; ++number) {
        try {
            int isObjectStream = 0;
            int count = 0;
            int first = 0;
            call(ctx, PDFError::Code::cannotOpen, "Reading an object stream", [&] {
                pdf_obj *object = pdf_load_object(ctx, document, number);
                isObjectStream = pdf_obj_num_is_stream(ctx, document, number)
                    && pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Type)),
                                   PDF_NAME(ObjStm));
                count = pdf_dict_get_int(ctx, object, PDF_NAME(N));
                first = pdf_dict_get_int(ctx, object, PDF_NAME(First));
                pdf_drop_obj(ctx, object);
            });
            if (!isObjectStream || count <= 0 || first <= 0)
                continue;
            OwnedBuffer buffer(ctx);
            unsigned char *data = nullptr;
            size_t size = 0;
            call(ctx, PDFError::Code::cannotOpen, "Reading an object stream", [&] {
                buffer.slot() = pdf_load_stream_number(ctx, document, number);
                size = fz_buffer_storage(ctx, buffer.get(), &data);
            });
            if (size_t(first) > size)
                continue;
            const QByteArray head(reinterpret_cast<const char *>(data), first);
            for (const auto &[member, offset] : objectStreamHead(head, count)) {
                if (member < length || member >= maxRecoveredNumber
                    || size_t(first) + size_t(offset) >= size)
                    continue;
                OwnedStream stream(ctx);
                OwnedObject parsed(ctx);
                try {
                    call(ctx, PDFError::Code::cannotOpen, "Reading an object", [&] {
                        stream.slot() = fz_open_buffer(ctx, buffer.get());
                        fz_seek(ctx, stream.get(), first + offset, SEEK_SET);
                        pdf_lexbuf lexbuf;
                        pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
                        fz_try(ctx) parsed.slot()
                            = pdf_parse_stm_obj(ctx, document, stream.get(), &lexbuf);
                        fz_always(ctx) pdf_lexbuf_fin(ctx, &lexbuf);
                        fz_catch(ctx) fz_rethrow(ctx);
                        // The cross-reference grows to hold the number.
                        pdf_get_incremental_xref_entry(ctx, document, member);
                        pdf_update_object(ctx, document, member, parsed.get());
                    });
                    ++added;
                } catch (const PDFError &) {
                    // an object that cannot be read stays lost
                }
            }
        } catch (const PDFError &) {
            // an object stream that cannot be read adds nothing
        }
    }
    if (added > 0)
        QebLog::sharedObject().log(
            3,
            QStringLiteral("#pdf %1 objects that the repair left out were read from object streams")
                .arg(added));
    return added;
}

// The number of pages, with a page tree that the engine can rely on. A damaged or hostile tree
// can claim any count and hold loops or stray nodes: page objects for such a count would take
// all memory, and the engine's lookups in such a tree can take hours. When the tree does not
// hold what it claims, it is replaced (in memory) by a flat one of the pages it does hold,
// each with its inherited attributes copied in.
int readPageTree(fz_context *ctx, pdf_document *document)
{
    int claimed = 0;
    std::vector<pdf_obj *> leaves;
    const auto read = [&] {
        pdf_obj *root = nullptr;
        call(ctx, PDFError::Code::cannotOpen, "Finding the PDF's pages",
             [&] { root = pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/Pages"); });
        try {
            call(ctx, PDFError::Code::cannotOpen, "Counting the PDF's pages",
                 [&] { claimed = pdf_count_pages(ctx, document); });
        } catch (const PDFError &) {
            claimed = -1; // a count that cannot be read is rebuilt from the pages found
        }
        leaves = pageLeaves(ctx, root);
    };
    read();
    int repaired = 0;
    call(ctx, PDFError::Code::cannotOpen, "Opening the PDF",
         [&] { repaired = pdf_was_repaired(ctx, document); });
    // A repair that lost pages (or the whole tree) may have left out objects it can still find.
    if ((leaves.empty() || int(leaves.size()) != claimed) && repaired
        && recoverCompressedObjects(ctx, document) > 0)
        read();
    if (leaves.empty())
        leaves = pagesByType(ctx, document);
    const int count = int(leaves.size());
    if (count == 0)
        throw PDFError(PDFError::Code::noPages, QStringLiteral("The PDF has no pages"));
    if (count == claimed)
        return count;
    QebLog::sharedObject().log(
        3,
        QStringLiteral("#pdf The page tree claims %1 pages and holds %2").arg(claimed).arg(count));
    // The new tree node is ours until the catalogue holds it; a catalogue that was lost with
    // the tree is made anew, so that the pages found by type can still be read.
    pdf_obj *pages = nullptr;
    pdf_obj *catalogue = nullptr;
    try {
        call(ctx, PDFError::Code::cannotOpen, "Repairing the page tree", [&] {
            pages = pdf_add_new_dict(ctx, document, 3);
            pdf_dict_put(ctx, pages, PDF_NAME(Type), PDF_NAME(Pages));
            pdf_dict_put_int(ctx, pages, PDF_NAME(Count), count);
            pdf_obj *kids = pdf_dict_put_array(ctx, pages, PDF_NAME(Kids), count);
            for (pdf_obj *leaf : leaves) {
                pdf_flatten_inheritable_page_items(ctx, leaf);
                pdf_dict_put(ctx, leaf, PDF_NAME(Parent), pages);
                pdf_array_push(ctx, kids, leaf);
            }
            pdf_obj *trailer = pdf_trailer(ctx, document);
            pdf_obj *root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
            pdf_obj *type = pdf_dict_get(ctx, root, PDF_NAME(Type));
            if (!pdf_is_dict(ctx, root) || (type && !pdf_name_eq(ctx, type, PDF_NAME(Catalog)))) {
                catalogue = pdf_add_new_dict(ctx, document, 2);
                pdf_dict_put(ctx, catalogue, PDF_NAME(Type), PDF_NAME(Catalog));
                pdf_dict_put(ctx, trailer, PDF_NAME(Root), catalogue);
                root = catalogue;
            }
            pdf_dict_put(ctx, root, PDF_NAME(Pages), pages);
        });
    } catch (const PDFError &error) {
        pdf_drop_obj(ctx, catalogue);
        pdf_drop_obj(ctx, pages);
        throw PDFError(PDFError::Code::noPages,
                       QStringLiteral("The PDF's pages cannot be read: ") + error.message());
    }
    pdf_drop_obj(ctx, catalogue); // the trailer holds it now
    pdf_drop_obj(ctx, pages); // the catalogue holds it now
    return count;
}

// Whether the empty user password opens the file once its key length is taken from what the
// writer must have used rather than the length its encryption dictionary states: writers put
// 40 for a 128-bit key, or a length that is no number, and other readers open such files
// without a password. The document's encryption is replaced by the one that opened it.
// `key` names the encryption dictionary in the trailer.
bool opensWithOtherKeyLength(fz_context *ctx, pdf_document *document, const char *key)
{
    static const int lengths[] = {128, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120};
    pdf_obj *encrypt = nullptr;
    pdf_obj *id = nullptr;
    int version = 0;
    int stated = 0;
    call(ctx, PDFError::Code::cannotOpen, "Reading the encryption", [&] {
        encrypt = pdf_dict_gets(ctx, pdf_trailer(ctx, document), key);
        id = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(ID));
        version = pdf_dict_get_int(ctx, encrypt, PDF_NAME(V));
        stated = document->crypt ? pdf_crypt_length(ctx, document->crypt) : 0;
    });
    // Only the key lengths of RC4 and 128-bit AES are a writer's choice.
    if (version != 2 && version != 4)
        return false;
    for (const int length : lengths) {
        if (length == stated)
            continue;
        OwnedObject changed(ctx);
        pdf_crypt *const previous = document->crypt;
        pdf_crypt *crypt = nullptr;
        int opened = 0;
        try {
            call(ctx, PDFError::Code::cannotOpen, "Trying a key length", [&] {
                changed.slot() = pdf_copy_dict(ctx, encrypt);
                pdf_dict_put_int(ctx, changed.get(), PDF_NAME(Length), length);
                crypt = pdf_new_crypt(ctx, changed.get(), id);
                document->crypt = crypt;
                opened = pdf_authenticate_password(ctx, document, "");
            });
        } catch (const PDFError &) {
            opened = 0;
        }
        if (!opened) {
            document->crypt = previous;
            if (crypt)
                pdf_drop_crypt(ctx, crypt);
            continue;
        }
        if (previous)
            pdf_drop_crypt(ctx, previous);
        try {
            // Objects read before were decrypted with the wrong key.
            call(ctx, PDFError::Code::cannotOpen, "Reading the PDF again",
                 [&] { pdf_clear_xref(ctx, document); });
        } catch (const PDFError &) { }
        QebLog::sharedObject().log(
            3,
            QStringLiteral("#pdf The encryption states a key of %1 bits; it has %2")
                .arg(stated)
                .arg(length));
        return true;
    }
    return false;
}

} // namespace

namespace {

constexpr char encryptKey[] = "Encrypt";
// The same length as encryptKey, so that renaming it in the bytes moves no object.
constexpr char hiddenEncryptKey[] = "Encrypx";

// The bytes with every "/Encrypt" key renamed, so that the engine opens the file without
// setting up its encryption ("/EncryptMetadata" and other longer names stay).
QByteArray withEncryptionHidden(const QByteArray &bytes)
{
    static const QByteArray name = QByteArray("/") + encryptKey;
    QByteArray hidden = bytes;
    for (qsizetype at = hidden.indexOf(name); at >= 0; at = hidden.indexOf(name, at + 1)) {
        const qsizetype next = at + name.size();
        const char after = next < hidden.size() ? hidden[next] : ' ';
        if (QByteArrayView(" \t\r\n\f<[(/%0123456789").contains(after))
            hidden[next - 1] = hiddenEncryptKey[sizeof(hiddenEncryptKey) - 2];
    }
    return hidden;
}

void openDocument(fz_context *ctx, const QByteArray &bytes, OwnedStream &stream,
                  OwnedDocument &document)
{
    call(ctx, PDFError::Code::cannotOpen, "Not a PDF, or damaged beyond repair", [&] {
        stream.slot() = fz_open_memory(ctx, reinterpret_cast<const unsigned char *>(bytes.data()),
                                       size_t(bytes.size()));
        document.slot() = pdf_open_document_with_stream(ctx, stream.get());
    });
}

} // namespace

std::shared_ptr<Document> Document::open(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw PDFError(PDFError::Code::cannotOpen, QStringLiteral("There are no bytes to read"));
    fz_context *ctx = threadContext();
    OwnedStream stream(ctx);
    OwnedDocument document(ctx);
    QByteArray read = bytes;
    try {
        openDocument(ctx, read, stream, document);
    } catch (const PDFError &error) {
        // An encryption whose stated key length the engine refuses: opened without it, the
        // file may still open with the empty user password and a key length that fits.
        if (!bytes.contains(QByteArray("/") + encryptKey))
            throw;
        read = withEncryptionHidden(bytes);
        OwnedStream hiddenStream(ctx);
        OwnedDocument hidden(ctx);
        try {
            openDocument(ctx, read, hiddenStream, hidden);
        } catch (const PDFError &) {
            throw error;
        }
        if (!opensWithOtherKeyLength(ctx, hidden.get(), hiddenEncryptKey))
            throw error;
        std::swap(stream.slot(), hiddenStream.slot());
        std::swap(document.slot(), hidden.slot());
    }
    int needsPassword = 0;
    call(ctx, PDFError::Code::cannotOpen, "Opening the PDF", [&] {
        needsPassword = pdf_needs_password(ctx, document.get())
            && !pdf_authenticate_password(ctx, document.get(), "");
    });
    if (needsPassword && opensWithOtherKeyLength(ctx, document.get(), encryptKey))
        needsPassword = 0;
    if (needsPassword)
        throw PDFError(PDFError::Code::needsPassword,
                       QStringLiteral("The PDF is protected by a password"));
    const int pageCount = readPageTree(ctx, document.get());
    return std::shared_ptr<Document>(new Document(bytes, read, document.release(), pageCount));
}

std::shared_ptr<Document> Document::adopt(pdf_document *document)
{
    fz_context *ctx = threadContext();
    OwnedDocument owned(ctx, document);
    int pageCount = 0;
    call(ctx, PDFError::Code::cannotOpen, "Counting the PDF's pages",
         [&] { pageCount = pdf_count_pages(ctx, owned.get()); });
    return std::shared_ptr<Document>(new Document({}, {}, owned.release(), pageCount));
}

std::shared_ptr<Document> Document::openAgain() const
{
    return m_given.isEmpty() ? nullptr : open(m_given);
}

Document::~Document()
{
    try {
        pdf_drop_document(threadContext(), m_document);
    } catch (const PDFError &) {
        // A thread that cannot make a context cannot drop the document; it stays allocated.
    }
}

namespace {

// The documents the calling thread opened again for itself, the one used last first. A few:
// a thread draws the pages of one shown file at a time.
struct ThreadCopy
{
    std::weak_ptr<const Document> shared;
    std::shared_ptr<const Document> copy;
};
constexpr size_t threadCopiesKept = 4;
thread_local std::vector<ThreadCopy> threadCopies;

} // namespace

std::shared_ptr<const Document> threadCopy(const std::shared_ptr<const Document> &shared)
{
    if (!shared || threadIsolated())
        return nullptr;
    // The thread's context is made before its first copy is kept, so that it is still there
    // when the thread's end drops the copies.
    threadContext();
    std::erase_if(threadCopies, [](const ThreadCopy &kept) { return kept.shared.expired(); });
    const auto found
        = std::find_if(threadCopies.begin(), threadCopies.end(),
                       [&](const ThreadCopy &kept) { return kept.shared.lock() == shared; });
    if (found != threadCopies.end()) {
        std::rotate(threadCopies.begin(), found, found + 1);
        return threadCopies.front().copy;
    }
    std::shared_ptr<const Document> copy;
    try {
        copy = shared->openAgain();
    } catch (const PDFError &) {
        return nullptr; // the shared document still serves
    }
    if (!copy)
        return nullptr;
    threadCopies.insert(threadCopies.begin(), {shared, copy});
    if (threadCopies.size() > threadCopiesKept)
        threadCopies.pop_back();
    return copy;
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
