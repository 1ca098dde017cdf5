#include "Libs/PDF/smart-pdf-page.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-bitmap.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-image-extraction.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Image/image-data.h"
#include "Platform/PDF/pdf-error.h"
#include "Platform/PDF/pdf-graphics-context.h"

#include <QPainter>
#include <cmath>

namespace {

// Pictures embedded in a page are taken as scanned at this resolution.
constexpr double embeddedPointsPerPixel = 0.24;
constexpr int embeddedDotsPerMeter = 11811; // 300 dpi

// The user default that makes the text layer visible on screen (not "Debug").
const QString debugDrawingKey = QStringLiteral("debug");

// Turns the layer by `degrees` about the box's centre. A quarter turn also scales it by
// (h / w, w / h), so that a layer of the box's size still covers the box exactly.
QTransform layerRotation(const QRectF &bounds, qint64 degrees)
{
    const QPointF middle = bounds.center();
    const bool unscaled = degrees % 180 == 0 || bounds.width() <= 0 || bounds.height() <= 0;
    const double sx = unscaled ? 1 : bounds.height() / bounds.width();
    const double sy = unscaled ? 1 : bounds.width() / bounds.height();
    QTransform rotation;
    rotation.rotate(double(degrees));
    return QTransform::fromTranslate(-middle.x(), -middle.y()) * QTransform::fromScale(sx, sy)
        * rotation * QTransform::fromTranslate(middle.x(), middle.y());
}

} // namespace

std::shared_ptr<SmartPDFPage> SmartPDFPage::fromImage(const QImage &image)
{
    std::optional<platform::PDFPageContent> content = platform::PDFPageContent::fromImage(image);
    if (!content)
        return nullptr;
    return std::make_shared<SmartPDFPage>(std::move(*content));
}

std::shared_ptr<SmartPDFPage> SmartPDFPage::fromEncodedImage(const QByteArray &bytes,
                                                             const QSizeF &size)
{
    std::optional<platform::PDFPageContent> content
        = platform::PDFPageContent::fromEncodedImage(bytes, size);
    if (!content)
        return nullptr;
    return std::make_shared<SmartPDFPage>(std::move(*content));
}

std::shared_ptr<SmartPDFPage> SmartPDFPage::fromImage(const platform::Image &image)
{
    if (image.representations.isEmpty())
        return nullptr;
    // A JPEG or PNG stays as it was encoded: the decoded pixels stored losslessly take several
    // times a JPEG's bytes, and more than a PNG's, whose row filters a plain compression lacks.
    if (!image.encodedData.isEmpty() && platform::hasFiniteArea(image.size)) {
        if (auto page = fromEncodedImage(image.encodedData, image.size))
            return page;
    }
    QImage pixels = image.representations.first();
    const QSizeF size = image.size;
    if (!pixels.isNull() && platform::hasFiniteArea(size)) {
        constexpr double inchesPerMetre = 1 / 0.0254;
        pixels.setDotsPerMeterX(
            int(std::lround(pixels.width() / size.width() * 72 * inchesPerMetre)));
        pixels.setDotsPerMeterY(
            int(std::lround(pixels.height() / size.height() * 72 * inchesPerMetre)));
    }
    return fromImage(pixels);
}

void SmartPDFPage::draw(platform::PDFDisplayBox box, platform::PDFGraphicsContext &context)
{
    context.saveGState();
    PDFPage::draw(box, context);
    context.restoreGState();

    context.saveGState();
    const qint64 degrees = m_textRotation % 360;
    if (degrees != 0)
        context.concatCTM(layerRotation(bounds(box), degrees));
    if (platform::UserDefaults::standard().boolValue(debugDrawingKey))
        m_debug = true;
    drawInvisibleText(box, context);
    context.restoreGState();
}

std::unique_ptr<SmartPDFDocument> SmartPDFPage::makeDocument()
{
    auto document = std::make_unique<SmartPDFDocument>();
    document->insertPage(shared_from_this(), 0);
    return document;
}

std::shared_ptr<SmartPDFPage> SmartPDFPage::clone()
{
    // The copy shows the same unchanging content, so its fonts and pictures stay the ones the
    // other pages of the file share: a document written with both holds them once. The text
    // layer is a property of the copy, not part of that content.
    auto copy = std::make_shared<SmartPDFPage>(content());
    copy->copyState(*this);
    copy->m_debug = m_debug;
    copy->m_textRotation = m_textRotation;
    copy->m_foundPage = m_foundPage;
    return copy;
}

QImage SmartPDFPage::thumbnail72DPI(const QSizeF &size) const
{
    const int width = int(std::lround(size.width()));
    const int height = int(std::lround(size.height()));
    if (!(width > 0 && height > 0) || width > 0x7FFF || height > 0x7FFF)
        return QImage();
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);

    const QSizeF shown = shownSize(*this);
    if (shown.isEmpty())
        return image;
    const double scale = std::min(width / shown.width(), height / shown.height());
    const QRectF page((width - shown.width() * scale) / 2, (height - shown.height() * scale) / 2,
                      shown.width() * scale, shown.height() * scale);
    {
        QPainter painter(&image);
        painter.fillRect(page, Qt::white);
    }
    // The bitmap space of drawContent has y up; the page's place is the same from both ends.
    const QTransform pageToBitmap = transform(platform::PDFDisplayBox::mediaBox)
        * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(page.x(), page.y());
    try {
        drawContent(image, pageToBitmap);
    } catch (const platform::PDFError &error) {
        vqLog().warning(QStringLiteral("#pdf thumbnail: ") + error.message());
    }
    return image;
}

QList<platform::Image> SmartPDFPage::extractEmbeddedImages() const
{
    QList<platform::Image> images;
    try {
        extractImages(*this, [&](const ExtractedPDFImage &extracted, const QString &) {
            if (std::optional<platform::Image> image = embeddedImage(extracted))
                images.append(std::move(*image));
        });
    } catch (const platform::Error &error) {
        vqLog().warning(QStringLiteral("Error ") + error.message());
    }
    return images;
}

std::optional<platform::Image> embeddedImage(const ExtractedPDFImage &extracted)
{
    if (extracted.kind == ExtractedPDFImage::Kind::encodedData)
        return platform::imageFromData(extracted.encodedData);
    if (extracted.image.isNull())
        return std::nullopt;
    QImage bitmap = extracted.image;
    bitmap.setDotsPerMeterX(embeddedDotsPerMeter);
    bitmap.setDotsPerMeterY(embeddedDotsPerMeter);
    const QSizeF size(bitmap.width() * embeddedPointsPerPixel,
                      bitmap.height() * embeddedPointsPerPixel);
    return platform::Image {size, {bitmap}};
}
