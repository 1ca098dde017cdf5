#pragma once

#include "Libs/PDF/smart-found.h"
#include "Platform/Image/image.h"
#include "Platform/PDF/pdf-page.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <memory>
#include <optional>

class SmartPDFDocument;
struct ExtractedPDFImage;

// The page class of every PDF document the program opens (SmartPDFDocument). Over its
// content it draws a text layer from recognised, positioned text (foundPage): invisible,
// so an image page keeps selectable and searchable text. The layer can be turned apart from
// the page (textRotation). The four properties live in memory only; writing a document draws
// the layer into the written page's content, and a page read back starts with the defaults.
class SmartPDFPage : public platform::PDFPage
{
public:
    // A blank US Letter page.
    SmartPDFPage() = default;
    explicit SmartPDFPage(platform::PDFPageContent content) : PDFPage(std::move(content)) { }

    // A page showing the image; none for a null image. Its size in points comes from the
    // pixels' resolution.
    static std::shared_ptr<SmartPDFPage> fromImage(const QImage &image);
    // A page of `size` points showing encoded image bytes, which it keeps as they are (JPEG)
    // or stores losslessly (PNG); none when they do not decode.
    static std::shared_ptr<SmartPDFPage> fromEncodedImage(const QByteArray &bytes,
                                                          const QSizeF &size);
    // A page showing the image's first representation over the image's size in points,
    // whatever resolution the pixels claim (a rendered or resampled bitmap claims none of its
    // own), kept as its JPEG bytes when it has them; none without a representation.
    static std::shared_ptr<SmartPDFPage> fromImage(const platform::Image &image);

    // An identifier a caller may give the page; the page never sets it and clone() does not
    // copy it.
    const std::optional<QString> &id() const { return m_id; }
    void setId(std::optional<QString> id) { m_id = std::move(id); }

    // Debug drawing of the text layer on screen; drawing turns it on while the user default
    // "debug" is on, and never off. It never changes what is written into PDF data.
    bool debug() const { return m_debug; }
    void setDebug(bool debug) { m_debug = debug; }

    // Degrees by which the text layer is turned about the centre of the drawn box; the page
    // content is not affected.
    qint64 textRotation() const { return m_textRotation; }
    void setTextRotation(qint64 degrees) { m_textRotation = degrees; }

    // The positioned text that the text layer draws.
    const std::optional<SmartFoundPage> &foundPage() const { return m_foundPage; }
    void setFoundPage(std::optional<SmartFoundPage> page) { m_foundPage = std::move(page); }

    // The page's content, then the text layer, turned by textRotation.
    void draw(platform::PDFDisplayBox box, platform::PDFGraphicsContext &context) override;

    // Draws foundPage over the page: each item's text in Helvetica, as high as its box and
    // stretched to its width, in a transparent colour (visible only on screen in debug mode).
    // Leaves the context's graphics state as it found it.
    void drawInvisibleText(platform::PDFDisplayBox box, platform::PDFGraphicsContext &context);

    // A new document holding this page at index 0.
    std::unique_ptr<SmartPDFDocument> makeDocument();
    // An independent copy with this page's rotation, added annotations, debug, textRotation
    // and foundPage (not its id), sharing its content and that content's objects.
    std::shared_ptr<SmartPDFPage> clone();
    // A thumbnail of the media box whose pixel size is `size` (points = pixels): the page,
    // turned as shown, fitted and centred on a transparent background.
    QImage thumbnail72DPI(const QSizeF &size) const;
    // The pictures embedded in the page (embeddedImage of each), in the order the extraction
    // reports them. When the page's extraction fails, that is logged as a warning and the
    // pictures found so far are the answer.
    QList<platform::Image> extractEmbeddedImages() const;

private:
    std::optional<QString> m_id;
    bool m_debug = false;
    qint64 m_textRotation = 0;
    std::optional<SmartFoundPage> m_foundPage;
};

// An extracted picture as an image. A bitmap is taken as 300 dpi, 0.24 points per pixel, and
// says so in its resolution too, so that a page made of it has that size; encoded data is read
// as an image file. None when encoded data holds no image that can be read.
std::optional<platform::Image> embeddedImage(const ExtractedPDFImage &extracted);
