#pragma once

#include "Libs/PDF/smart-pdf-image-error.h"
#include "Platform/PDF/pdf-object.h"
#include "Platform/PDF/pdf-page.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// The pictures embedded in a PDF page: every image XObject of the page's resources as a
// bitmap, or, for a JPEG or JPEG 2000 stream that cannot become one, its encoded bytes. The
// page's objects are outside data; every size and table is checked before it is used.

struct ExtractedPDFImage
{
    enum class Kind { image, encodedData };

    static ExtractedPDFImage fromImage(QImage image) { return {Kind::image, std::move(image), {}}; }
    static ExtractedPDFImage fromEncodedData(QByteArray bytes)
    {
        return {Kind::encodedData, {}, std::move(bytes)};
    }

    Kind kind = Kind::image;
    QImage image; // kind image
    QByteArray encodedData; // kind encodedData: JPEG or JPEG 2000 bytes
};

// Calls `extractor` with each image XObject of the page's resources (inherited ones too)
// that decodes, and its name, in the order of the resource dictionary. An image that does not
// decode is logged as a warning ("Error " and the error) and skipped. Form XObjects are not
// entered. Throws PDFReadError for the page (before any call): couldNotGetPageReference,
// couldNotOpenPageDictionary, couldNotReadResources.
void extractImages(
    const platform::PDFPage &page,
    const std::function<void(const ExtractedPDFImage &, const QString &)> &extractor);

// One object: none when it is no image XObject (no stream, or its Subtype is not Image).
// Throws PDFReadError (cannotCopyData) or RawDecodingError.
std::optional<ExtractedPDFImage> extractedImage(const platform::PDFObject &object);

// Decoded samples and their stream's dictionary to a bitmap. Throws RawDecodingError:
// noColorSpace (with the stream's filter names), the colour space's errors, cannotReadSize,
// cannotReadBitsPerComponent, cannotConstructImage.
QImage rawImage(const QByteArray &data, const platform::PDFObject &dictionary);
