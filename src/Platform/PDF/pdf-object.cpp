/*
 * Reads the objects of an open PDF through the engine and hands them out as plain values or as new
 * counted handles. The simple accessors go through read(), which takes the thread's context, then
 * the document's lock, and runs the engine calls in a lambda that stores its results in outer
 * variables; a failure before they are set leaves the defaults that stand for none. An object
 * found inside another is kept under the lock and then given to adopt(), whose handle drops that
 * reference at the end of its life. copyData() and pageObject() take the same steps by hand.
 */
#include "Platform/PDF/pdf-object.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/PDF/mupdf-document.h"
#include "Platform/PDF/pdf-page.h"

#include <cstring>

namespace platform {

namespace mupdf {

// Gives back the one reference that adopt() took over. It may run on a different thread from the
// one that read the object, so it asks for the context of the current thread.
ObjectHandle::~ObjectHandle()
{
    try {
        fz_context *ctx = threadContext();
        // The lock is a local, so it is released before the members are destroyed and the document
        // is still there to unlock.
        const auto lock = document->lock();
        pdf_drop_obj(ctx, object);
    } catch (const PDFError &) {
        // A thread that cannot make a context cannot drop the reference; it stays allocated.
    }
}

} // namespace mupdf

namespace {

// Runs `work` on the object with its document's lock held; false when the engine fails
// (logged at debug level: outside data is damaged in many small ways). `work` follows the
// rules of mupdf::call().
template<class Work>
bool read(const mupdf::ObjectHandle &handle, const char *doing, Work &&work)
{
    // The context comes first, since getting it can throw and nothing is locked yet. No exception
    // leaves this function, which is what lets the accessors promise not to throw.
    try {
        fz_context *ctx = mupdf::threadContext();
        const auto lock = handle.document->lock();
        mupdf::call(ctx, PDFError::Code::unreadablePage, doing, [&] { work(ctx); });
        return true;
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(127, QStringLiteral("#pdf ") + error.message());
        return false;
    }
}

bool isName(fz_context *ctx, pdf_obj *name, const char *full, const char *abbreviated)
{
    // pdf_to_name() gives an empty text for anything that is no name, null included, so a stream
    // without a filter matches neither spelling.
    const char *text = pdf_to_name(ctx, name);
    return std::strcmp(text, full) == 0 || std::strcmp(text, abbreviated) == 0;
}

// Takes over `kept`, a reference of pdf_keep_obj; none for null.
std::optional<PDFObject> adopt(const std::shared_ptr<const mupdf::Document> &document,
                               pdf_obj *kept)
{
    // Null is how the engine reports a missing key or element, and also what `kept` still holds
    // after a failed read.
    if (!kept)
        return std::nullopt;
    return PDFObject(std::make_shared<const mupdf::ObjectHandle>(document, kept));
}

} // namespace

PDFObjectType PDFObject::type() const
{
    // Stays null when the read fails, so an unreadable object looks the same as a PDF null.
    PDFObjectType type = PDFObjectType::null;
    read(*m_handle, "Reading an object", [&](fz_context *ctx) {
        pdf_obj *object = m_handle->object;
        // Streams must be tested first: the engine also answers yes to pdf_is_dict() for a stream,
        // because a stream's object is its dictionary.
        if (pdf_is_stream(ctx, object))
            type = PDFObjectType::stream;
        else if (pdf_is_dict(ctx, object))
            type = PDFObjectType::dictionary;
        else if (pdf_is_array(ctx, object))
            type = PDFObjectType::array;
        else if (pdf_is_name(ctx, object))
            type = PDFObjectType::name;
        else if (pdf_is_string(ctx, object))
            type = PDFObjectType::string;
        else if (pdf_is_int(ctx, object))
            type = PDFObjectType::integer;
        else if (pdf_is_real(ctx, object))
            type = PDFObjectType::real;
        else if (pdf_is_bool(ctx, object))
            type = PDFObjectType::boolean;
    });
    return type;
}

std::optional<qint64> PDFObject::integerValue() const
{
    int isInteger = 0;
    int64_t value = 0;
    read(*m_handle, "Reading an integer", [&](fz_context *ctx) {
        // The kind is tested apart from the conversion, since pdf_to_int64() gives a number for
        // other kinds too. The real 2.0 therefore answers none here, and the integer 2 answers
        // none in realValue(); code that accepts any number has to ask both.
        isInteger = pdf_is_int(ctx, m_handle->object);
        value = pdf_to_int64(ctx, m_handle->object);
    });
    return isInteger ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> PDFObject::realValue() const
{
    int isReal = 0;
    float value = 0;
    read(*m_handle, "Reading a number", [&](fz_context *ctx) {
        isReal = pdf_is_real(ctx, m_handle->object);
        value = pdf_to_real(ctx, m_handle->object);
    });
    return isReal ? std::optional<double>(value) : std::nullopt;
}

std::optional<QByteArray> PDFObject::nameValue() const
{
    const char *name = nullptr;
    read(*m_handle, "Reading a name", [&](fz_context *ctx) {
        if (pdf_is_name(ctx, m_handle->object))
            name = pdf_to_name(ctx, m_handle->object);
    });
    if (!name)
        return std::nullopt;
    return QByteArray(name);
}

std::optional<QByteArray> PDFObject::stringValue() const
{
    const char *bytes = nullptr;
    size_t length = 0;
    read(*m_handle, "Reading a string", [&](fz_context *ctx) {
        if (pdf_is_string(ctx, m_handle->object))
            bytes = pdf_to_string(ctx, m_handle->object, &length);
    });
    if (!bytes)
        return std::nullopt;
    // The length is passed on because a PDF string may hold zero bytes, where a plain C string
    // would end. An empty string gives an empty array, not none.
    return QByteArray(bytes, qsizetype(length));
}

int PDFObject::count() const
{
    int count = 0;
    read(*m_handle, "Reading an array", [&](fz_context *ctx) {
        if (pdf_is_array(ctx, m_handle->object))
            count = pdf_array_len(ctx, m_handle->object);
    });
    return count;
}

std::optional<PDFObject> PDFObject::element(int index) const
{
    pdf_obj *kept = nullptr;
    read(*m_handle, "Reading an array", [&](fz_context *ctx) {
        pdf_obj *array = m_handle->object;
        // The bounds are checked under the same lock as the fetch. The array only lends its
        // element, so pdf_keep_obj() adds the reference that the new handle will own.
        if (pdf_is_array(ctx, array) && index >= 0 && index < pdf_array_len(ctx, array))
            kept = pdf_keep_obj(ctx, pdf_array_get(ctx, array, index));
    });
    return adopt(m_handle->document, kept);
}

std::optional<PDFObject> PDFObject::value(const char *key) const
{
    pdf_obj *kept = nullptr;
    read(*m_handle, "Reading a dictionary", [&](fz_context *ctx) {
        // No test of the kind is needed: pdf_dict_gets() gives null for an object that is no
        // dictionary, and keeping null gives null.
        kept = pdf_keep_obj(ctx, pdf_dict_gets(ctx, m_handle->object, key));
    });
    return adopt(m_handle->document, kept);
}

std::optional<PDFObject> PDFObject::inheritedValue(const char *key) const
{
    pdf_obj *kept = nullptr;
    pdf_obj *name = nullptr;
    read(*m_handle, "Reading a dictionary", [&](fz_context *ctx) {
        // The lookup wants its key as a name object, which is made here and must be dropped even
        // if the lookup fails. Engine errors jump past C++ destructors, hence the engine's own try
        // and always; the rethrow lets read() see the failure.
        fz_try(ctx)
        {
            name = pdf_new_name(ctx, key);
            kept = pdf_keep_obj(ctx, pdf_dict_get_inheritable(ctx, m_handle->object, name));
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, name);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
    return adopt(m_handle->document, kept);
}

std::vector<std::pair<QByteArray, PDFObject>> PDFObject::entries() const
{
    std::vector<std::pair<QByteArray, PDFObject>> entries;
    int length = 0;
    read(*m_handle, "Reading a dictionary", [&](fz_context *ctx) {
        if (pdf_is_dict(ctx, m_handle->object))
            length = pdf_dict_len(ctx, m_handle->object);
    });
    // Each entry has a read of its own, so a damaged one is left out without losing those after
    // it. The lock is free between entries.
    for (int i = 0; i < length; ++i) {
        const char *key = nullptr;
        pdf_obj *kept = nullptr;
        read(*m_handle, "Reading a dictionary", [&](fz_context *ctx) {
            key = pdf_to_name(ctx, pdf_dict_get_key(ctx, m_handle->object, i));
            kept = pdf_keep_obj(ctx, pdf_dict_get_val(ctx, m_handle->object, i));
        });
        const QByteArray name(key ? key : "");
        if (std::optional<PDFObject> value = adopt(m_handle->document, kept);
            value && !name.isEmpty())
            entries.emplace_back(name, std::move(*value));
    }
    return entries;
}

std::optional<PDFStreamData> PDFObject::copyData(qint64 limit, bool cutAtLimit) const
{
    // A negative limit would turn into a huge size_t below and so limit nothing.
    if (limit < 0)
        return std::nullopt;
    try {
        fz_context *ctx = mupdf::threadContext();
        // Declared before the stream and buffer owners, so that these are destroyed first, while
        // the lock is still held. They stand outside the lambda because an engine error would jump
        // past their destructors there.
        const auto lock = m_handle->document->lock();
        mupdf::OwnedStream stream(ctx);
        mupdf::OwnedBuffer buffer(ctx);
        fz_compressed_buffer *compressed = nullptr;
        int format = 0; // 0 raw, 1 JPEG, 2 JPEG 2000
        int tooLarge = 0;
        int isStream = 0;
        const auto work = [&] {
            pdf_obj *object = m_handle->object;
            isStream = pdf_is_stream(ctx, object);
            if (isStream) {
                pdf_obj *filter = pdf_dict_get(ctx, object, PDF_NAME(Filter));
                // Filters apply in the order listed, so only the last one decides the format:
                // [FlateDecode DCTDecode] gives 1, [DCTDecode FlateDecode] gives 0. An empty array
                // asks for element -1, which is null and matches no name.
                pdf_obj *last = pdf_is_array(ctx, filter)
                    ? pdf_array_get(ctx, filter, pdf_array_len(ctx, filter) - 1)
                    : filter;
                if (isName(ctx, last, "DCTDecode", "DCT"))
                    format = 1;
                else if (isName(ctx, last, "JPXDecode", "JPX"))
                    format = 2;
            }
            if (isStream && format == 1) {
                // The filters before the image filter are decoded; the JPEG's own bytes stay
                // encoded.
                compressed = pdf_load_compressed_stream(ctx, m_handle->document->pdf(),
                                                        pdf_to_num(ctx, object), size_t(limit));
                // If the engine did not keep the data as JPEG, the stream is read decoded by the
                // branch below instead.
                if (compressed->params.type != FZ_IMAGE_JPEG)
                    format = 0;
            }
            // The engine's stream filters pass JPEG 2000 through undecoded.
            if (isStream && format != 1) {
                // Read in pieces, so that a stream that decodes into more than the limit (a
                // hostile file packs gigabytes into a few bytes) stops there.
                stream.slot() = pdf_open_stream(ctx, object);
                buffer.slot() = fz_new_buffer(ctx, 65536);
                unsigned char chunk[65536];
                size_t n = 0;
                while (!tooLarge && (n = fz_read(ctx, stream.get(), chunk, sizeof chunk)) > 0) {
                    // The buffer never grows past the limit, so this cannot wrap below 0. With a
                    // limit of 100000 and full chunks, the first 65536 bytes fit; the second chunk
                    // finds room for 34464, appends just those and sets tooLarge. A stream that
                    // ends exactly at the limit is not too large.
                    const size_t room = size_t(limit) - buffer.get()->len;
                    tooLarge = n > room;
                    fz_append_data(ctx, buffer.get(), chunk, tooLarge ? room : n);
                }
                // Clearing the flag turns the cut bytes into a valid result. JPEG 2000 data keeps
                // it set and gives none.
                if (tooLarge && cutAtLimit && !format)
                    tooLarge = 0;
            }
        };
        try {
            mupdf::call(ctx, PDFError::Code::unreadablePage, "Reading a stream", work);
        } catch (const PDFError &) {
            // `compressed` has no owner object, so it is dropped by hand on this path and on the
            // normal one, both under the lock. The outer handler then logs the error and answers
            // none.
            fz_drop_compressed_buffer(ctx, compressed);
            throw;
        }
        std::optional<PDFStreamData> result;
        const fz_buffer *bytes = format == 1 ? compressed->buffer : buffer.get();
        // The JPEG branch never sets tooLarge, so its size is checked against the limit here.
        if (isStream && !tooLarge && (!bytes || bytes->len <= size_t(limit))) {
            // QByteArray copies the bytes, so the engine's buffers can go right after.
            result = PDFStreamData {bytes ? QByteArray(reinterpret_cast<const char *>(bytes->data),
                                                       qsizetype(bytes->len))
                                          : QByteArray(),
                                    format == 1       ? PDFStreamFormat::jpegEncoded
                                        : format == 2 ? PDFStreamFormat::jpeg2000
                                                      : PDFStreamFormat::raw};
        }
        fz_drop_compressed_buffer(ctx, compressed);
        return result;
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(127, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
}

std::optional<PDFObject> PDFPage::pageObject() const
{
    // A page with no PDF source behind it, or one marked as unreadable, has no object to look up.
    if (!m_content.m_source || !m_readable)
        return std::nullopt;
    const mupdf::PageSource &source = *m_content.m_source;
    try {
        fz_context *ctx = mupdf::threadContext();
        auto lock = source.document->lock();
        pdf_obj *kept = nullptr;
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Finding the page's object", [&] {
            kept = pdf_keep_obj(ctx,
                                pdf_lookup_page_obj(ctx, source.document->pdf(), source.number));
        });
        // The kept reference holds the object from here on, so adopt() runs without the lock, as
        // it does after read() in the accessors.
        lock.unlock();
        return adopt(source.document, kept);
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
}

} // namespace platform
