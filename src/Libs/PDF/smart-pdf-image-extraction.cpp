#include "Libs/PDF/smart-pdf-image-extraction.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-color-space.h"
#include "Libs/PDF/smart-pdf-image-samples.h"
#include "Libs/PDF/smart-pdf-object-values.h"
#include "Platform/Image/image-codecs.h"

#include <algorithm>

using platform::PDFObject;
using platform::PDFObjectType;
using platform::PDFStreamFormat;

namespace {

// The decoded samples of the largest image accepted (16-bit CMYK), with room to spare; a
// stream that decodes into more is refused before it fills memory.
constexpr qint64 largestStreamBytes = largestImagePixels * 8 + (qint64(1) << 20);

// A JPEG-type stream as a bitmap in the dictionary's colour space; none in every case that
// does not work out, the colour space's errors included.
std::optional<QImage> jpegImage(const QByteArray &bytes, const PDFObject &dictionary)
{
    const std::optional<PDFObject> spaceObject = dictionary.value("ColorSpace");
    if (!spaceObject)
        return std::nullopt;
    try {
        const PDFImageColorSpace space = colorSpace(*spaceObject);
        const std::optional<platform::JPEGSamples> decoded
            = platform::decodeJPEGSamples(bytes, largestImagePixels);
        if (!decoded || decoded->components != space.components)
            return std::nullopt;
        return imageFromSamples(decoded->samples, decoded->width, decoded->height, 8, space,
                                std::nullopt);
    } catch (const RawDecodingError &) {
        return std::nullopt;
    }
}

// The bytes that the dictionary's raw samples take (at most 4 components), so that a stream
// is not decoded beyond them; the largest accepted otherwise (an image whose dictionary gives
// no layout is refused for it anyway).
qint64 sampleBytesWanted(const PDFObject &dictionary)
{
    static const QStringList encodedFilters {QStringLiteral("DCTDecode"), QStringLiteral("DCT"),
                                             QStringLiteral("JPXDecode")};
    const std::optional<QStringList> filters = names("Filter", dictionary);
    if (filters && !filters->isEmpty() && encodedFilters.contains(filters->last()))
        return largestStreamBytes; // encoded bytes, whose size says nothing of the samples
    const auto integer = [&](const char *key) -> qint64 {
        const std::optional<PDFObject> value = dictionary.value(key);
        return value ? value->integerValue().value_or(0) : 0;
    };
    const qint64 width = integer("Width");
    const qint64 height = integer("Height");
    const qint64 bitsPerComponent = integer("BitsPerComponent");
    std::optional<RawImageLayout> layout;
    if (width > 0 && height > 0 && width <= largestImagePixels / height)
        layout = rawImageLayout(width, bitsPerComponent, 4);
    return layout ? std::min(layout->bytesPerRow * height, largestStreamBytes) : largestStreamBytes;
}

} // namespace

void extractImages(const platform::PDFPage &page,
                   const std::function<void(const ExtractedPDFImage &, const QString &)> &extractor)
{
    const std::optional<PDFObject> pageObject = page.pageObject();
    if (!pageObject)
        throw PDFReadError(PDFReadError::Code::couldNotGetPageReference,
                           QStringLiteral("couldNotGetPageReference"));
    if (pageObject->type() != PDFObjectType::dictionary)
        throw PDFReadError(PDFReadError::Code::couldNotOpenPageDictionary,
                           QStringLiteral("couldNotOpenPageDictionary"));
    // Resources may sit on a page tree node above the page; the page uses them all the same.
    const std::optional<PDFObject> resources = pageObject->inheritedValue("Resources");
    if (!resources || resources->type() != PDFObjectType::dictionary)
        throw PDFReadError(PDFReadError::Code::couldNotReadResources,
                           QStringLiteral("couldNotReadResources"));
    const std::optional<PDFObject> xObjects = resources->value("XObject");
    if (!xObjects || xObjects->type() != PDFObjectType::dictionary)
        return;
    for (const auto &[name, object] : xObjects->entries()) {
        std::optional<ExtractedPDFImage> image;
        try {
            image = extractedImage(object);
        } catch (const platform::Error &error) {
            vqLog().warning(QStringLiteral("Error ") + error.message());
            continue;
        }
        if (image)
            extractor(*image, QString::fromLatin1(name));
    }
}

std::optional<ExtractedPDFImage> extractedImage(const PDFObject &object)
{
    if (object.type() != PDFObjectType::stream)
        return std::nullopt;
    const std::optional<PDFObject> subtype = object.value("Subtype");
    if (!subtype || subtype->nameValue() != QByteArray("Image"))
        return std::nullopt;
    const std::optional<platform::PDFStreamData> data
        = object.copyData(sampleBytesWanted(object), true);
    if (!data)
        throw PDFReadError(PDFReadError::Code::cannotCopyData, QStringLiteral("cannotCopyData"));
    if (data->format == PDFStreamFormat::raw)
        return ExtractedPDFImage::fromImage(rawImage(data->bytes, object));
    if (std::optional<QImage> image = jpegImage(data->bytes, object))
        return ExtractedPDFImage::fromImage(std::move(*image));
    return ExtractedPDFImage::fromEncodedData(data->bytes);
}

QImage rawImage(const QByteArray &data, const PDFObject &dictionary)
{
    const std::optional<PDFObject> spaceObject = dictionary.value("ColorSpace");
    if (!spaceObject)
        throw RawDecodingError::noColorSpace(names("Filter", dictionary));
    const PDFImageColorSpace space = colorSpace(*spaceObject);

    const auto integer = [&](const char *key) -> std::optional<qint64> {
        const std::optional<PDFObject> value = dictionary.value(key);
        return value ? value->integerValue() : std::nullopt;
    };
    const std::optional<qint64> width = integer("Width");
    const std::optional<qint64> height = integer("Height");
    if (!width || !height)
        throw RawDecodingError(RawDecodingError::Code::cannotReadSize,
                               QStringLiteral("cannotReadSize"));
    const std::optional<qint64> bitsPerComponent = integer("BitsPerComponent");
    if (!bitsPerComponent)
        throw RawDecodingError(RawDecodingError::Code::cannotReadBitsPerComponent,
                               QStringLiteral("cannotReadBitsPerComponent"));
    return imageFromSamples(data, *width, *height, *bitsPerComponent, space,
                            numbers("Decode", dictionary));
}
