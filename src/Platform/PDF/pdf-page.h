#pragma once

#include "Platform/PDF/pdf-annotation.h"
#include "Platform/PDF/pdf-object.h"
#include "Platform/PDF/pdf-page-text.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QTransform>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

namespace mupdf {
struct PageSource;
}

class PDFGraphicsContext;

// US Letter: the media box of a new page and of a page that declares none.
inline constexpr QRectF pdfLetterPage(0, 0, 612, 792);

// The page boxes of a PDF page.
enum class PDFDisplayBox { mediaBox, cropBox, bleedBox, trimBox, artBox };

// What a page shows: a page of a read PDF, a page holding one image, or a blank page.
// Contents never change; pages share them freely.
class PDFPageContent
{
public:
    // A page without content whose media box is `mediaBox` (US Letter by default).
    static PDFPageContent blank(const QRectF &mediaBox = pdfLetterPage);
    // A page that shows the image over its whole media box, which is the image's size in
    // points at the image's resolution (its dots per metre, taken as whole dots per inch).
    // None for a null image.
    static std::optional<PDFPageContent> fromImage(const QImage &image);
    // A page that shows encoded image bytes (JPEG, PNG) over a media box of `size` points. The
    // page keeps JPEG bytes, and the compressed rows of a grey or RGB PNG without transparency,
    // as they are, so it costs what the encoding costs. None when the bytes do not decode or
    // the size is empty.
    static std::optional<PDFPageContent> fromEncodedImage(const QByteArray &bytes,
                                                          const QSizeF &size);

private:
    friend class PDFPage;
    friend class PDFDocument;

    static PDFPageContent ofSource(std::shared_ptr<const mupdf::PageSource> source);

    std::shared_ptr<const mupdf::PageSource> m_source; // none: blank
    QRectF m_blankMediaBox;
};

// One PDF page (the platform PDF kit's page). Geometry is in page space: points, origin
// bottom left, y up, not rotated, boxes where the file puts them; a QRectF's x and y are its
// lower left corner. A page can belong to several documents at once; documents hold pages
// by std::shared_ptr, so make pages with std::make_shared.
//
// Not safe for concurrent changes (like the platform's pages); reading the same page from
// several threads is safe, and so is reading pages that come from the same file.
class PDFPage : public std::enable_shared_from_this<PDFPage>
{
public:
    // A blank US Letter page.
    PDFPage();
    explicit PDFPage(PDFPageContent content);
    virtual ~PDFPage();
    PDFPage(const PDFPage &) = delete;
    PDFPage &operator=(const PDFPage &) = delete;

    // The box in page space. The crop box is the media box unless the page declares one;
    // bleed, trim and art box are the crop box unless declared; every box lies within the
    // media box.
    QRectF bounds(PDFDisplayBox box) const;

    // The page rotation in degrees, clockwise as shown: 0, 90, 180 or 270. Setting takes any
    // multiple of 90 (negative ones too) and ignores other values.
    int rotation() const { return m_rotation; }
    void setRotation(int degrees);

    // From page space into the box's upright space: the box rotated as the page is shown,
    // its lower left corner at the origin, y up.
    QTransform transform(PDFDisplayBox box) const;

    // The page's text from its content and from the appearances of its annotations and form
    // fields (what the page draws over itself is not part of it).
    // The result stays valid while held; the page reuses it while anybody holds it.
    std::shared_ptr<const PDFPageText> text() const;
    QString string() const;

    // The annotations of the page's PDF, then those added to it.
    QList<PDFAnnotation> annotations() const;
    // Puts the annotation on the page, written with it; one the page has already stays once.
    void addAnnotation(const PDFAnnotation &annotation);

    // Whether the page's objects could be read; a page that cannot be read has no text and
    // cannot be drawn.
    bool hasUnderlyingPage() const { return m_readable; }

    // Draws the page's content as the PDF describes it (annotations included, nothing that
    // the page draws over itself) into `bitmap`, which must be of the format
    // QImage::Format_RGBA8888_Premultiplied. `pageToBitmap` maps page space to the bitmap's
    // pixels counted from its lower left corner, y up; what already is in the bitmap stays
    // where nothing is drawn. Throws PDFError: unreadablePage, cannotDraw.
    struct RenderOptions
    {
        bool antialias = true;
        // Draws from the calling thread's own opening of the page's file, so that the
        // drawing and other threads' calls on pages of that file do not wait for each other;
        // the first drawing of a file on a thread pays for opening it again.
        bool ownDocument = false;
    };
    void drawContent(QImage &bitmap, const QTransform &pageToBitmap,
                     const RenderOptions &options) const;
    void drawContent(QImage &bitmap, const QTransform &pageToBitmap) const
    {
        drawContent(bitmap, pageToBitmap, RenderOptions());
    }

    // The finest resolution, in pixels per inch, at which the page's content draws a picture
    // (images and image masks; for each the coarser of its two directions); none when it
    // draws none or cannot be read.
    std::optional<double> finestImageResolution() const;

    // Draws the page into `context`: its content (drawPageContent) and whatever a subclass
    // adds. Writing a document draws every page this way with the media box.
    virtual void draw(PDFDisplayBox box, PDFGraphicsContext &context);

    // The media box that the written page gets in place of its content's, for a page drawn
    // onto other paper than its own (its other boxes are then dropped); none keeps the boxes
    // of its content.
    virtual std::optional<QRectF> writtenMediaBox() const { return std::nullopt; }

    const PDFPageContent &content() const { return m_content; }

    // The page's own object in its file (the platform page's dictionary); none for a page
    // without one (blank, made in memory by this layer's callers, or unreadable).
    std::optional<PDFObject> pageObject() const;

    // The bytes that the page adds to its file: its objects (content, resources) as stored,
    // without those that other pages of the file use as well (shared fonts and pictures are
    // written once, whichever pages are written with them). None for a page without objects
    // of a file, or when they cannot be read.
    std::optional<qint64> ownDataSize() const;

protected:
    // Makes this page, which shows `from`'s content, a copy of `from`'s rotation and added
    // annotations. A copy made this way shares the content's objects with the original, so a
    // document written with both holds them once.
    void copyState(const PDFPage &from);

private:
    PDFPageContent m_content;
    std::array<std::optional<QRectF>, 5> m_boxes; // as declared; the media box always set
    int m_rotation = 0;
    bool m_readable = true;
    QList<PDFAnnotation> m_addedAnnotations;

    mutable std::mutex m_textLock;
    mutable std::weak_ptr<const PDFPageText> m_text;
};

} // namespace platform
