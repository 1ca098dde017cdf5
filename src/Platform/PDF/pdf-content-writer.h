#pragma once

// Private to src/Platform/PDF: how what pages draw over themselves becomes page content when
// a document is written.

#include "Platform/PDF/mupdf-context.h"
#include "Platform/PDF/pdf-graphics-context.h"

#include <QByteArray>
#include <QHash>
#include <vector>

namespace platform::mupdf {

// The fonts of the text that the pages of one written document draw: Helvetica, the standard
// font, so nothing is embedded. Each font holds up to 255 characters under one-byte codes,
// with their widths and a map to Unicode, so that readers find every character, those beyond
// Helvetica's own set included; more characters take more fonts.
class TextFonts
{
public:
    TextFonts(fz_context *ctx, pdf_document *document) : m_ctx(ctx), m_document(document) { }
    ~TextFonts();
    TextFonts(const TextFonts &) = delete;
    TextFonts &operator=(const TextFonts &) = delete;

    struct Run
    {
        int font;
        QByteArray codes;
    };
    // The text as runs of codes of one font each.
    std::vector<Run> encode(QStringView text);

    // The font's object in the document (made at the first call). Throws PDFError.
    pdf_obj *reference(int font);
    // Writes the widths, encodings and maps of every font. Throws PDFError.
    void finish();

private:
    struct Font
    {
        std::vector<char32_t> characters; // code - 1 → character
        pdf_obj *object = nullptr; // our reference to it
    };

    fz_context *m_ctx;
    pdf_document *m_document;
    std::vector<Font> m_fonts;
    QHash<char32_t, std::pair<int, int>> m_codes; // character → font, code
};

// The drawing context of one page of a written document. The calls become PDF operators in
// the page's space; drawPageContent places the page's own content among them. apply() then
// makes the operators and the content the page's new content.
class PageContentWriter final : public PDFGraphicsContext
{
public:
    // `page` is the page being drawn, `pageObject` its copy in the written document.
    PageContentWriter(const PDFPage &page, fz_context *ctx, pdf_document *document,
                      pdf_obj *pageObject, TextFonts &fonts);

    Purpose purpose() const override { return Purpose::writing; }
    void saveGState() override;
    void restoreGState() override;
    void concatCTM(const QTransform &transform) override;
    void drawPageContent(const PDFPage &page, PDFDisplayBox box) override;
    void fillRect(const QRectF &rect, const QColor &color) override;
    void strokeRect(const QRectF &rect, const QColor &color, double lineWidth) override;
    void clipToRect(const QRectF &rect) override;
    void drawText(const QString &text, const QRectF &rect, const PDFFont &font,
                  const QColor &color) override;

    // Puts the drawn content into the page object; a page that drew only its own content
    // keeps it unchanged. Throws PDFError.
    void apply();

private:
    struct Segment
    {
        QByteArray operators;
        bool pageContent = false; // the page's own content, after the operators
    };

    QByteArray &operators() { return m_segments.back().operators; }
    QByteArray alphaState(double alpha);
    void setFillColor(const QColor &color);
    void setStrokeColor(const QColor &color);

    const PDFPage &m_page;
    fz_context *m_ctx;
    pdf_document *m_document;
    pdf_obj *m_pageObject;
    TextFonts &m_fonts;
    QByteArray m_fontPrefix;
    QByteArray m_statePrefix;
    std::vector<Segment> m_segments {Segment()};
    int m_depth = 0;
    std::vector<int> m_usedFonts;
    std::vector<double> m_alphas;
};

} // namespace platform::mupdf
