#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace mupdf {
struct ObjectHandle;
}

// The kinds of PDF object (the platform's PDF object types).
enum class PDFObjectType { null, boolean, integer, real, name, string, array, dictionary, stream };

// How a stream's copied bytes are encoded: decoded samples, or still JPEG or JPEG 2000.
enum class PDFStreamFormat { raw, jpegEncoded, jpeg2000 };

struct PDFStreamData
{
    QByteArray bytes;
    PDFStreamFormat format = PDFStreamFormat::raw;
};

// One object of a read PDF (the platform's PDF object access: dictionaries, arrays, names,
// numbers, strings, streams), for code that reads a page's objects itself. References are
// followed where a value is read. An object keeps its document alive; the file behind it is
// outside data, so every accessor answers none (or an empty list) for what it cannot read and
// none of them throws. Safe to use from any thread.
class PDFObject
{
public:
    PDFObjectType type() const;

    // The value of an integer object, and of a real object; none for any other kind.
    std::optional<qint64> integerValue() const;
    std::optional<double> realValue() const;
    // The bytes of a name (without the slash) and of a string.
    std::optional<QByteArray> nameValue() const;
    std::optional<QByteArray> stringValue() const;

    // Arrays: the number of elements and one element (none outside 0 ..< count()).
    int count() const;
    std::optional<PDFObject> element(int index) const;

    // Dictionaries, and the dictionary of a stream: the value under a key, and all entries
    // in the file's order. inheritedValue() also looks in the page tree nodes above a page.
    std::optional<PDFObject> value(const char *key) const;
    std::optional<PDFObject> inheritedValue(const char *key) const;
    std::vector<std::pair<QByteArray, PDFObject>> entries() const;

    // The bytes of a stream with its filters decoded, except a last JPEG or JPEG 2000 filter
    // whose bytes stay encoded (format says which). None when the object is no stream, its
    // data cannot be read, or the bytes would exceed `limit`; with `cutAtLimit` decoded bytes
    // beyond the limit are left unread instead (JPEG and JPEG 2000 bytes are never cut).
    std::optional<PDFStreamData> copyData(qint64 limit, bool cutAtLimit = false) const;

    // Made by this layer only: nothing outside it can make a handle.
    explicit PDFObject(std::shared_ptr<const mupdf::ObjectHandle> handle)
        : m_handle(std::move(handle))
    { }

private:
    std::shared_ptr<const mupdf::ObjectHandle> m_handle;
};

} // namespace platform
