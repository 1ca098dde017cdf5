/*
 * Backs pages with MuPDF: builds page contents from images, files or a blank box, then answers
 * questions about a page and draws it. A content holds either a page source (a document and a page
 * number) or just a blank media box, and methods that read the file check for the source first.
 * Drawing, text reading and picture measuring share one path: take the thread's context, hold the
 * document's lock, load the page and run it into a device. Engine errors arrive as PDFError;
 * drawing passes them on, while text, measurements and image import log them and fall back.
 */
#include "Platform/PDF/pdf-page.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Image/image-data.h"
#include "Platform/PDF/mupdf-document.h"
#include "Platform/PDF/mupdf-page-space.h"
#include "Platform/PDF/pdf-graphics-context.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Loads a page of a source (its document's lock held).
void loadPage(fz_context *ctx, const mupdf::PageSource &source, mupdf::OwnedPage &page)
{
    // Engine calls that can fail run inside mupdf::call, whose PDFError the callers catch. The
    // slot takes the generic fz_page embedded in the pdf_page.
    mupdf::call(ctx, PDFError::Code::unreadablePage, "Loading the page", [&] {
        page.slot() = &pdf_load_page(ctx, source.document->pdf(), source.number)->super;
    });
}

pdf_page *pdfPage(const mupdf::OwnedPage &page)
{
    // Valid because loadPage() stores the address of a pdf_page's `super`, which is that struct's
    // first member.
    return reinterpret_cast<pdf_page *>(page.get());
}

// Draws nothing; notes the finest resolution of the pictures drawn into it.
struct ImageResolutionDevice
{
    // Must stay the first member: the engine passes callbacks a pointer to this base, and
    // noteImage() casts it back to the whole struct.
    fz_device base;
    double finest;
};

// Shared by the three callbacks below; keeps the highest value seen, so the order of the pictures
// does not matter.
void noteImage(fz_device *device, const fz_image *image, fz_matrix ctm)
{
    // The image's unit square spans the lengths of the matrix's two axes, in points.
    const double across = std::hypot(ctm.a, ctm.b);
    const double down = std::hypot(ctm.c, ctm.d);
    // Written as !(x > 0) so that a NaN length is turned away along with zero; either would spoil
    // the divisions below.
    if (!(across > 0) || !(down > 0) || image->w <= 0 || image->h <= 0)
        return;
    // Pixels per inch in each direction, of which the coarser counts. A 600 x 300 pixel image
    // drawn 144 points wide and 144 high has 300 across and 150 down, so 150 is noted.
    const double dpi = std::min(image->w * 72.0 / across, image->h * 72.0 / down);
    auto *notes = reinterpret_cast<ImageResolutionDevice *>(device);
    if (std::isfinite(dpi) && dpi > notes->finest)
        notes->finest = dpi;
}

void noteFilledImage(fz_context *, fz_device *device, fz_image *image, fz_matrix ctm, float,
                     fz_color_params)
{
    noteImage(device, image, ctm);
}

void noteImageMask(fz_context *, fz_device *device, fz_image *image, fz_matrix ctm, fz_colorspace *,
                   const float *, float, fz_color_params)
{
    noteImage(device, image, ctm);
}

void noteClipImageMask(fz_context *, fz_device *device, fz_image *image, fz_matrix ctm, fz_rect)
{
    noteImage(device, image, ctm);
}

// Runs the page into a structured-text device, then flattens its blocks, lines and characters into
// the arrays PDFPageText takes. Throws PDFError when the page cannot be loaded or run.
std::shared_ptr<const PDFPageText> readText(const mupdf::PageSource &source)
{
    fz_context *ctx = mupdf::threadContext();
    // Declared before the page, text page and device, so these are dropped while the document is
    // still locked.
    const auto lock = source.document->lock();
    mupdf::OwnedPage page(ctx);
    loadPage(ctx, source, page);
    const mupdf::PageSpace space = mupdf::PageSpace::of(ctx, pdfPage(page));

    mupdf::OwnedStextPage textPage(ctx);
    mupdf::OwnedDevice device(ctx);
    mupdf::call(ctx, PDFError::Code::unreadablePage, "Reading the page's text", [&] {
        textPage.slot() = fz_new_stext_page(ctx, fz_bound_page(ctx, page.get()));
        fz_stext_options options {};
        device.slot() = fz_new_stext_device(ctx, textPage.get(), &options);
        // Filled form fields and notes such as free text are the page's text as well: they
        // are searched and recognised with the rest.
        pdf_run_page(ctx, pdfPage(page), device.get(), fz_identity, nullptr);
        // Closing flushes what the device still buffers, so it has to come before the text page is
        // read.
        fz_close_device(ctx, device.get());
    });

    std::vector<PDFPageText::Character> characters;
    std::vector<std::pair<int, int>> lines;
    QString string;
    for (fz_stext_block *block = textPage.get()->first_block; block; block = block->next) {
        // Blocks of other kinds, such as images, hold no characters; the union member `u.t` is
        // valid for text blocks alone.
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            const int first = int(characters.size());
            const int lineIndex = int(lines.size());
            for (fz_stext_char *c = line->first_char; c; c = c->next) {
                const char32_t code = char32_t(c->c);
                // Zero, lone surrogates and values past U+10FFFF are not characters that UTF-16
                // can carry, so they get neither text nor a box.
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    continue;
                // The page was run with the identity matrix, so quads are in the engine's page
                // space; this turns them into the box in PDF page space.
                const fz_rect box = space.pageRect(c->quad);
                const int start = int(string.size());
                // A character beyond the Basic Multilingual Plane takes two units: one starting at
                // unit 5 gets textStart 5 and textLength 2, and the next one starts at 7.
                if (QChar::requiresSurrogates(code)) {
                    string.append(QChar::highSurrogate(code));
                    string.append(QChar::lowSurrogate(code));
                } else {
                    string.append(QChar(char16_t(code)));
                }
                characters.push_back(
                    {box.x0, box.y0, box.x1, box.y1, start, int(string.size()) - start, lineIndex});
            }
            // A line whose characters were all skipped leaves no entry and no line end, so the
            // next line takes the same lineIndex and the indices stay dense.
            if (int(characters.size()) == first)
                continue;
            // Line ends are in the string but are not characters, so the two indices drift apart:
            // lines "ab" and "c" give "ab\nc\n" with ranges [0, 2) and [2, 3), and "c" is
            // character 2 at unit 3.
            lines.emplace_back(first, int(characters.size()));
            string.append(u'\n');
        }
    }
    return std::make_shared<const PDFPageText>(std::move(characters), std::move(lines),
                                               std::move(string));
}

} // namespace

PDFPageContent PDFPageContent::blank(const QRectF &mediaBox)
{
    PDFPageContent content;
    // Normalising turns a rectangle of negative width or height into the same area with positive
    // ones. With m_source left null, the content counts as blank.
    content.m_blankMediaBox = mediaBox.normalized();
    return content;
}

namespace {

// A one-page document whose page shows `picture` over `mediaBox`; fills `document`.
void makeImagePage(fz_context *ctx, fz_image *picture, const QRectF &mediaBox,
                   mupdf::OwnedDocument &document)
{
    // A PDF image fills the unit square, so the matrix scales it to the box: 612 x 792 points
    // gives "q 612.0000 0 0 792.0000 0 0 cm /Im0 Do Q". The offset is zero, so the media box must
    // start at the origin, as both callers make it. Fixed notation matters because PDF numbers
    // have no exponent form.
    const QByteArray drawImage = QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q\n")
                                     .arg(mediaBox.width(), 0, 'f', 4)
                                     .arg(mediaBox.height(), 0, 'f', 4)
                                     .toLatin1();
    mupdf::OwnedObject resources(ctx);
    mupdf::OwnedObject page(ctx);
    mupdf::OwnedBuffer contents(ctx);
    mupdf::call(ctx, PDFError::Code::cannotWrite, "Making a page of an image", [&] {
        document.slot() = pdf_create_document(ctx);
        resources.slot() = pdf_new_dict(ctx, document.get(), 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(XObject), 1);
        // The name must match the one in the content stream. The _drop form hands the new image
        // object's reference to the dictionary.
        pdf_dict_puts_drop(ctx, xobjects, "Im0", pdf_add_image(ctx, document.get(), picture));
        contents.slot() = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(drawImage.constData()),
            size_t(drawImage.size()));
        page.slot() = pdf_add_page(ctx, document.get(), mupdf::toRect(mediaBox), 0, resources.get(),
                                   contents.get());
        // pdf_add_page only makes the page object; inserting it puts it in the page tree, and -1
        // appends. In a new document it becomes page 0, the number the callers store.
        pdf_insert_page(ctx, document.get(), -1, page.get());
    });
}

// The rows of a PNG as a PDF image can hold them: PNG's IDAT data is one zlib stream of the
// rows, each led by its filter byte, which FlateDecode reads with predictor 15. Only grey and
// RGB pictures without transparency or interlacing qualify; the others need their pixels
// rearranged.
struct PngRows
{
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    int colors = 0;
    QByteArray zlib;
};

// Walks the chunks and returns the joined IDAT data with the header's figures. No result is not an
// error: the caller then lets MuPDF decode the bytes.
std::optional<PngRows> storedPngRows(const QByteArray &bytes)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    // The length is given because the array also holds a terminating NUL, which is not part of the
    // signature.
    if (!bytes.startsWith(QByteArrayView(signature, 8)))
        return std::nullopt;
    // Reads a big-endian 32-bit number. The bytes are widened to quint32 first, since shifting a
    // promoted int by 24 could reach its sign bit.
    const auto word = [&](qsizetype at) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    };
    PngRows rows;
    bool header = false;
    // Each chunk: its length, its type, its data and a checksum.
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const quint32 length = word(at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        const qsizetype data = at + 8;
        // The four bytes are the checksum's. The loop condition keeps the right side from going
        // negative, and comparing in 64 bits means a huge length cannot wrap round.
        if (length > quint64(bytes.size() - data - 4))
            return std::nullopt;
        if (type == "IHDR") {
            // A second header, or one that is not 13 bytes long, ends the attempt; the fixed
            // offsets up to data + 12 rely on that length.
            if (header || length != 13)
                return std::nullopt;
            header = true;
            const quint32 width = word(data);
            const quint32 height = word(data + 4);
            const int depth = quint8(bytes.at(data + 8));
            const int colorType = quint8(bytes.at(data + 9));
            const bool plain = bytes.at(data + 10) == 0 && bytes.at(data + 11) == 0
                && bytes.at(data + 12) == 0; // deflate, adaptive filters, not interlaced
            const bool grey = colorType == 0
                && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16);
            const bool rgb = colorType == 2 && (depth == 8 || depth == 16);
            if (!plain || !(grey || rgb) || width < 1 || height < 1 || width > 0x7FFFFFFF
                || height > 0x7FFFFFFF)
                return std::nullopt;
            rows.width = int(width);
            rows.height = int(height);
            rows.bitsPerComponent = depth;
            rows.colors = grey ? 1 : 3;
        } else if (!header || type == "tRNS") {
            // The header has to come first, and a tRNS chunk means transparency, which the stored
            // rows cannot express. Other unknown chunks are passed over.
            return std::nullopt;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so their data is joined in
            // file order.
            rows.zlib.append(bytes.constData() + data, qsizetype(length));
        } else if (type == "IEND") {
            return rows.zlib.isEmpty() ? std::nullopt : std::optional(std::move(rows));
        }
        // Steps over data and checksum: the header chunk at 8 has its data at 16, so the next
        // chunk starts at 16 + 13 + 4 = 33.
        at = data + qsizetype(length) + 4;
    }
    // The chunks ran out before IEND, so the file is cut short.
    return std::nullopt;
}

} // namespace

PDFPageContent PDFPageContent::ofSource(std::shared_ptr<const mupdf::PageSource> source)
{
    PDFPageContent content;
    content.m_source = std::move(source);
    return content;
}

std::optional<PDFPageContent> PDFPageContent::fromImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    // The engine's pixmaps hold premultiplied colour when they have alpha; without alpha, three
    // bytes a pixel are enough.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied
                                                      : QImage::Format_RGB888);
    // Each axis uses its own resolution, so an image with unequal ones keeps its intended
    // proportions.
    const QRectF mediaBox(0, 0, pixels.width() * pointsPerPixel(pixels.dotsPerMeterX()),
                          pixels.height() * pointsPerPixel(pixels.dotsPerMeterY()));

    fz_context *ctx = mupdf::threadContext();
    mupdf::OwnedDocument document(ctx);
    mupdf::OwnedPixmap pixmap(ctx);
    mupdf::OwnedImage picture(ctx);
    try {
        mupdf::call(ctx, PDFError::Code::cannotWrite, "Making a page of an image", [&] {
            // The pixmap borrows the samples instead of copying them, so `pixels` has to outlive
            // it; it does, being declared earlier. The row length is passed because QImage pads
            // rows to four bytes: five RGB pixels take 15 bytes but a row takes 16.
            pixmap.slot() = fz_new_pixmap_with_data(
                ctx, fz_device_rgb(ctx), pixels.width(), pixels.height(), nullptr, alpha,
                int(pixels.bytesPerLine()), const_cast<unsigned char *>(pixels.constBits()));
            picture.slot() = fz_new_image_from_pixmap(ctx, pixmap.get(), nullptr);
        });
        makeImagePage(ctx, picture.get(), mediaBox, document);
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
    // release() gives up the local ownership, so the document is not dropped here as well as by
    // its new owner.
    return ofSource(std::make_shared<const mupdf::PageSource>(
        mupdf::PageSource {mupdf::Document::adopt(document.release()), 0}));
}

std::optional<PDFPageContent> PDFPageContent::fromEncodedImage(const QByteArray &bytes,
                                                               const QSizeF &size)
{
    if (bytes.isEmpty() || !hasFiniteArea(size))
        return std::nullopt;
    fz_context *ctx = mupdf::threadContext();
    // A PNG's rows stay as they are stored where a PDF can hold them; MuPDF keeps JPEG bytes as
    // they are and decodes the rest.
    const std::optional<PngRows> png = storedPngRows(bytes);
    // Refers to one of two objects that live until the function returns; nothing is copied here.
    const QByteArray &kept = png ? png->zlib : bytes;
    mupdf::OwnedDocument document(ctx);
    mupdf::OwnedBuffer buffer(ctx);
    mupdf::OwnedImage picture(ctx);
    try {
        mupdf::call(ctx, PDFError::Code::cannotWrite, "Reading an encoded image", [&] {
            buffer.slot() = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char *>(kept.constData()),
                size_t(kept.size()));
            if (!png) {
                // Here MuPDF recognises the format from the bytes and throws for one it cannot
                // read, which ends as no content.
                picture.slot() = fz_new_image_from_buffer(ctx, buffer.get());
                return;
            }
            fz_compressed_buffer *compressed = fz_malloc_struct(ctx, fz_compressed_buffer);
            compressed->params.type = FZ_IMAGE_FLATE;
            // The predictor works out the row length from these three figures: 10 RGB pixels of 8
            // bits make 30 bytes, plus the leading filter byte.
            compressed->params.u.flate.columns = png->width;
            compressed->params.u.flate.colors = png->colors;
            compressed->params.u.flate.predictor = 15; // PNG's own filter on each row
            compressed->params.u.flate.bpc = png->bitsPerComponent;
            // Takes a second reference, since the image drops its own while `buffer` still drops
            // the first.
            compressed->buffer = fz_keep_buffer(ctx, buffer.get());
            // The compressed buffer is the image's from here on, also when this fails.
            picture.slot() = fz_new_image_from_compressed_buffer(
                ctx, png->width, png->height, png->bitsPerComponent,
                png->colors == 1 ? fz_device_gray(ctx) : fz_device_rgb(ctx), 72, 72, 0, 0, nullptr,
                nullptr, compressed, nullptr);
        });
        makeImagePage(ctx, picture.get(), QRectF(QPointF(0, 0), size), document);
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
    return ofSource(std::make_shared<const mupdf::PageSource>(
        mupdf::PageSource {mupdf::Document::adopt(document.release()), 0}));
}

PDFPage::PDFPage() : PDFPage(PDFPageContent::blank()) { }

PDFPage::PDFPage(PDFPageContent content) : m_content(std::move(content))
{
    if (!m_content.m_source) {
        // Index 0 is the media box, which bounds() dereferences without a check, so every path
        // through this constructor has to set it.
        m_boxes[0] = m_content.m_blankMediaBox;
        return;
    }
    const mupdf::PageSource &source = *m_content.m_source;
    try {
        fz_context *ctx = mupdf::threadContext();
        const auto lock = source.document->lock();
        // Boxes and rotation are read once and kept, so bounds() and transform() need neither the
        // lock nor the engine.
        const mupdf::PageGeometry geometry = source.document->geometry(ctx, source.number);
        m_boxes = geometry.boxes;
        m_rotation = geometry.rotation;
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        // The page stays usable as a Letter-sized one: text() then gives the empty text, the
        // measurements give none and drawContent() throws.
        m_readable = false;
        m_boxes[0] = pdfLetterPage;
    }
}

PDFPage::~PDFPage() = default;

QRectF PDFPage::bounds(PDFDisplayBox box) const
{
    const QRectF media = *m_boxes[0];
    // Cuts a declared box to the media box. An undeclared box takes the fallback, but one with no
    // area inside the media box becomes the media box itself: with media 612 x 792 at the origin,
    // a 300 x 300 box at (-10, -10) becomes 290 x 290 at (0, 0).
    const auto clipped = [&](const std::optional<QRectF> &declared, const QRectF &fallback) {
        if (!declared)
            return fallback;
        const QRectF inside = declared->intersected(media);
        return inside.isEmpty() ? media : inside;
    };
    const QRectF crop = clipped(m_boxes[1], media);
    if (box == PDFDisplayBox::mediaBox)
        return media;
    if (box == PDFDisplayBox::cropBox)
        return crop;
    // The enum's order must match that of m_boxes. These boxes fall back to the crop box but are
    // not cut to it, so a declared bleed box may reach beyond it.
    return clipped(m_boxes[size_t(box)], crop);
}

void PDFPage::setRotation(int degrees)
{
    if (degrees % 90 != 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added turn: -90 becomes
    // 270, and 450 becomes 90.
    m_rotation = ((degrees % 360) + 360) % 360;
}

QTransform PDFPage::transform(PDFDisplayBox box) const
{
    const QRectF b = bounds(box);
    // Qt applies the left factor of a product first, so the box moves to the origin before it is
    // turned.
    const QTransform toOrigin = QTransform::fromTranslate(-b.x(), -b.y());
    // Turning clockwise by a quarter as shown, the box's left edge becomes its top edge.
    switch (m_rotation) {
    case 90:
        // Maps (x, y) to (y, width - x). For a 612 x 792 box the lower left corner goes to (0,
        // 612), the top left of the turned 792 x 612 box.
        return toOrigin * QTransform(0, -1, 1, 0, 0, b.width());
    case 180:
        return toOrigin * QTransform(-1, 0, 0, -1, b.width(), b.height());
    case 270:
        // Maps (x, y) to (height - y, x), so the lower left corner of a 612 x 792 box lands at
        // (792, 0), the lower right.
        return toOrigin * QTransform(0, 1, -1, 0, b.height(), 0);
    default:
        return toOrigin;
    }
}

std::shared_ptr<const PDFPageText> PDFPage::text() const
{
    // Held during the reading too, so a second thread asking at the same time waits and shares the
    // first one's result instead of reading the page again.
    std::lock_guard locker(m_textLock);
    if (auto held = m_text.lock())
        return held;
    std::shared_ptr<const PDFPageText> text = PDFPageText::empty();
    if (m_content.m_source && m_readable) {
        try {
            text = readText(*m_content.m_source);
        } catch (const PDFError &error) {
            // `text` still holds the empty text here, so a failed reading looks like a page
            // without text.
            QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        }
    }
    // Only a weak reference is kept: the text is freed with its last holder, and a later call
    // reads the page again.
    m_text = text;
    return text;
}

QString PDFPage::string() const
{
    // Returned by value because the temporary text may be the only holder and be gone when this
    // returns.
    return text()->string();
}

QList<PDFAnnotation> PDFPage::annotations() const
{
    QList<PDFAnnotation> annotations;
    if (m_content.m_source && m_readable)
        annotations = PDFAnnotation::of(*m_content.m_source);
    return annotations + m_addedAnnotations;
}

void PDFPage::addAnnotation(const PDFAnnotation &annotation)
{
    // Compares with the file's annotations as well as the added ones, so adding one that came from
    // annotations() changes nothing.
    if (!annotations().contains(annotation))
        m_addedAnnotations.append(annotation);
}

void PDFPage::drawContent(QImage &bitmap, const QTransform &pageToBitmap,
                          const RenderOptions &options) const
{
    if (!m_readable)
        throw PDFError(PDFError::Code::unreadablePage,
                       QStringLiteral("The page's objects cannot be read"));
    // Checked before the blank-page return, so an unsuitable bitmap is reported for blank pages
    // too.
    if (bitmap.format() != QImage::Format_RGBA8888_Premultiplied || bitmap.isNull())
        throw PDFError(PDFError::Code::cannotDraw,
                       QStringLiteral("The bitmap is not 8-bit premultiplied RGBA"));
    if (!m_content.m_source)
        return;
    // A copy, so that the document can be exchanged below while the page number stays.
    mupdf::PageSource source = *m_content.m_source;

    fz_context *ctx = mupdf::threadContext();
    if (options.ownDocument) {
        // Without a copy the drawing goes on with the shared document, and then waits for its lock
        // like other calls.
        if (std::shared_ptr<const mupdf::Document> copy = mupdf::threadCopy(source.document))
            source.document = std::move(copy);
    }
    // Taken after the exchange, so it locks the document that is really drawn from.
    const auto lock = source.document->lock();
    mupdf::OwnedPage page(ctx);
    loadPage(ctx, source, page);
    const mupdf::PageSpace space = mupdf::PageSpace::of(ctx, pdfPage(page));
    // Bitmap rows count from the top while pageToBitmap counts from the bottom: in a bitmap 100
    // pixels high, y = 0 becomes 100 and y = 100 becomes 0.
    const QTransform yDown(1, 0, 0, -1, 0, bitmap.height());
    // Read from left to right: engine page space to PDF page space, to the bitmap with y up, to
    // its rows.
    const fz_matrix ctm
        = mupdf::toMatrix(mupdf::toQTransform(space.toPage()) * pageToBitmap * yDown);

    // The level belongs to the thread's context and would carry over to later drawings, so it is
    // put back on both the normal and the failing way out.
    const int antialiasing = fz_aa_level(ctx);
    fz_set_aa_level(ctx, options.antialias ? antialiasing : 0);
    mupdf::OwnedPixmap pixmap(ctx);
    mupdf::OwnedDevice device(ctx);
    try {
        mupdf::call(ctx, PDFError::Code::cannotDraw, "Drawing the page", [&] {
            // The pixmap draws straight into the bitmap's memory and is not cleared, which is why
            // earlier pixels remain. bits() first detaches a shared QImage, so other copies keep
            // their pixels.
            pixmap.slot()
                = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), bitmap.width(), bitmap.height(),
                                          nullptr, 1, int(bitmap.bytesPerLine()), bitmap.bits());
            device.slot() = fz_new_draw_device(ctx, fz_identity, pixmap.get());
            pdf_run_page(ctx, pdfPage(page), device.get(), ctm, nullptr);
            fz_close_device(ctx, device.get());
        });
    } catch (...) {
        fz_set_aa_level(ctx, antialiasing);
        throw;
    }
    fz_set_aa_level(ctx, antialiasing);
}

std::optional<double> PDFPage::finestImageResolution() const
{
    if (!m_readable || !m_content.m_source)
        return std::nullopt;
    const mupdf::PageSource &source = *m_content.m_source;
    fz_context *ctx = mupdf::threadContext();
    const auto lock = source.document->lock();
    double finest = 0;
    try {
        mupdf::OwnedPage page(ctx);
        loadPage(ctx, source, page);
        mupdf::OwnedDevice device(ctx);
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page's images", [&] {
            // Gives a zeroed device of this struct's size; drawing operations whose callbacks stay
            // null are skipped, so just the three set below do any work.
            device.slot() = &fz_new_derived_device(ctx, ImageResolutionDevice)->base;
            auto *notes = reinterpret_cast<ImageResolutionDevice *>(device.get());
            notes->finest = 0;
            notes->base.fill_image = noteFilledImage;
            notes->base.fill_image_mask = noteImageMask;
            notes->base.clip_image_mask = noteClipImageMask;
            // Page space in points: the scale of the drawing does not matter to a ratio.
            pdf_run_page(ctx, pdfPage(page), device.get(), fz_identity, nullptr);
            fz_close_device(ctx, device.get());
            // Copied out because the device is gone once the try block ends.
            finest = notes->finest;
        });
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
    // Zero means that no picture with a usable size was noted.
    return finest > 0 ? std::optional<double>(finest) : std::nullopt;
}

void PDFPage::copyState(const PDFPage &from)
{
    // Content and boxes are not touched: this page must already have been constructed with
    // `from`'s content.
    m_rotation = from.m_rotation;
    m_addedAnnotations = from.m_addedAnnotations;
}

namespace {

// Visits the objects (by number) that the page object uses through its content and resources,
// each once (`stamp` holds the walk `mark` that saw an object last); the page tree is not
// followed. Without `bytes` it counts the visit in `uses`; with it, it adds the size that each
// object used by no other page (`uses` of 1) takes in a written file. Throws PDFError.
void walkPageObjects(fz_context *ctx, pdf_document *document, pdf_obj *page,
                     std::vector<int> &stamp, int mark, std::vector<int> &uses, qint64 *bytes)
{
    // An explicit stack instead of recursion, so deeply nested objects cannot exhaust the call
    // stack.
    std::vector<pdf_obj *> pending;
    std::vector<int> plainStreams; // stored without compression; writing compresses them
    std::vector<pdf_obj *> found;
    std::vector<int> plain;
    // Looks at one container's entries in two engine calls: the first gets the count, so the
    // vectors can grow between them. Engine errors jump out without running C++ destructors, and a
    // C++ exception must not cross the engine's error handling.
    const auto look = [&](pdf_obj *container, bool pageItself) {
        int count = 0;
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page", [&] {
            // Of the page itself just Contents and Resources are looked at, which keeps the walk
            // away from its Parent and Annots entries.
            count = pageItself                ? 2
                : pdf_is_dict(ctx, container) ? pdf_dict_len(ctx, container)
                                              : pdf_array_len(ctx, container);
        });
        found.assign(size_t(count), nullptr);
        plain.clear();
        plain.reserve(size_t(count)); // no allocation within the engine's error handling
        qint64 added = 0;
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page", [&] {
            const int isDict = pdf_is_dict(ctx, container);
            for (int i = 0; i < count; ++i) {
                pdf_obj *entry = pageItself
                    ? pdf_dict_get(ctx, container,
                                   i == 0 ? PDF_NAME(Contents) : PDF_NAME(Resources))
                    : isDict ? pdf_dict_get_val(ctx, container, i)
                             : pdf_array_get(ctx, container, i);
                // A page may inherit its resources from a node above it in the page tree.
                if (pageItself && i == 1 && !entry)
                    entry = pdf_dict_get_inheritable(ctx, container, PDF_NAME(Resources));
                if (pdf_is_indirect(ctx, entry)) {
                    const int number = pdf_to_num(ctx, entry);
                    // The stamp stops cycles and repeated visits within a walk; numbers outside
                    // the table are left out, as they have no count.
                    if (number <= 0 || size_t(number) >= stamp.size()
                        || stamp[size_t(number)] == mark)
                        continue;
                    stamp[size_t(number)] = mark;
                    pdf_obj *target = pdf_resolve_indirect(ctx, entry);
                    if (!bytes) {
                        ++uses[size_t(number)];
                    } else if (uses[size_t(number)] == 1) {
                        // The dictionary as written, tightly, and the stream's stored bytes.
                        added += 16;
                        // An estimate of 16 bytes an object and 8 more a dictionary entry: a
                        // filtered stream with 5 entries and a Length of 1000 adds 16 + 40 + 1000
                        // = 1056.
                        if (pdf_is_dict(ctx, target))
                            added += 8 * pdf_dict_len(ctx, target);
                        // Only the reference tells a stream from a dictionary.
                        const int isStream = pdf_is_stream(ctx, entry);
                        if (isStream && pdf_dict_get(ctx, target, PDF_NAME(Filter)))
                            added += pdf_dict_get_int(ctx, target, PDF_NAME(Length));
                        else if (isStream)
                            plain.push_back(number);
                    }
                    // Followed even when other pages use it too, since the sizes are decided
                    // object by object; numbers, names and strings lead nowhere.
                    if (pdf_is_dict(ctx, target) || pdf_is_array(ctx, target))
                        found[size_t(i)] = target;
                } else if (pdf_is_dict(ctx, entry) || pdf_is_array(ctx, entry)) {
                    found[size_t(i)] = entry;
                }
            }
        });
        if (bytes)
            *bytes += added;
        for (pdf_obj *next : found) {
            if (next)
                pending.push_back(next);
        }
        if (bytes)
            plainStreams.insert(plainStreams.end(), plain.begin(), plain.end());
    };
    look(page, true);
    // Indirect objects are entered once a walk; direct ones belong to one container.
    while (!pending.empty()) {
        pdf_obj *container = pending.back();
        pending.pop_back();
        look(container, false);
    }
    // Filled only when `bytes` is given. This waits until the walk is over because compressing
    // allocates, which has to happen outside the engine's error handling.
    for (const int number : plainStreams) {
        mupdf::OwnedBuffer buffer(ctx);
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page",
                    [&] { buffer.slot() = pdf_load_raw_stream_number(ctx, document, number); });
        unsigned char *data = nullptr;
        const size_t length = fz_buffer_storage(ctx, buffer.get(), &data);
        *bytes += qCompress(data, qsizetype(length)).size();
    }
}

} // namespace

std::optional<qint64> PDFPage::ownDataSize() const
{
    if (!m_readable || !m_content.m_source)
        return std::nullopt;
    const mupdf::PageSource &source = *m_content.m_source;
    fz_context *ctx = mupdf::threadContext();
    const auto lock = source.document->lock();
    pdf_document *document = source.document->pdf();
    try {
        // Both tables belong to the document and serve all its pages, so they are used only under
        // its lock.
        std::vector<int> &uses = source.document->objectPageUses;
        std::vector<int> &stamp = source.document->objectWalkStamps;
        // Counted once for the file: a page's own objects are those no other page uses.
        if (!source.document->objectPageUsesCounted) {
            int objectCount = 0;
            mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page",
                        [&] { objectCount = pdf_xref_len(ctx, document); });
            // Starting from zero also discards the partial counts of an earlier attempt that
            // failed, as the flag is set only after every page has been walked.
            uses.assign(size_t(std::max(objectCount, 0)), 0);
            stamp.assign(uses.size(), 0);
            for (int i = 0; i < source.document->pageCount(); ++i) {
                pdf_obj *page = nullptr;
                mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page",
                            [&] { page = pdf_lookup_page_obj(ctx, document, i); });
                // A new mark for each walk makes old stamps stale without clearing the table. An
                // object used by pages 0 and 2 ends with a count of 2, however often each of them
                // refers to it.
                walkPageObjects(ctx, document, page, stamp, ++source.document->objectWalks, uses,
                                nullptr);
            }
            source.document->objectPageUsesCounted = true;
        }
        pdf_obj *own = nullptr;
        mupdf::call(ctx, PDFError::Code::unreadablePage, "Measuring the page",
                    [&] { own = pdf_lookup_page_obj(ctx, document, source.number); });
        qint64 bytes = 0;
        // With the counts ready, this walk adds up the objects counted once. The page's own
        // dictionary is not included.
        walkPageObjects(ctx, document, own, stamp, ++source.document->objectWalks, uses, &bytes);
        return bytes;
    } catch (const PDFError &error) {
        QebLog::sharedObject().log(3, QStringLiteral("#pdf ") + error.message());
        return std::nullopt;
    }
}

void PDFPage::draw(PDFDisplayBox box, PDFGraphicsContext &context)
{
    // Draws the content alone; a subclass that overrides this to add its own drawing has to draw
    // the content itself or call this version.
    context.drawPageContent(*this, box);
}

} // namespace platform
