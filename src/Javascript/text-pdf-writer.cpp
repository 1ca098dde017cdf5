/*
 * Turns lists of placed text lines into the bytes of a PDF. writeTextPdf wraps each TextPdfPage in
 * a TextPage, which keeps its own copy of the lines, and appends it to a document in the given
 * order. The text is drawn in draw, not while the pages are added.
 */
#include "Javascript/text-pdf-writer.h"

#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "Platform/PDF/pdf-page.h"

#include <memory>

namespace {
// A blank page that draws its lines over itself when the document is written.
class TextPage final : public platform::PDFPage
{
public:
    explicit TextPage(TextPdfPage content) : m_content(std::move(content)) { }

    void draw(platform::PDFDisplayBox box, platform::PDFGraphicsContext &context) override
    {
        platform::PDFPage::draw(box, context);
        const QRectF media = bounds(platform::PDFDisplayBox::mediaBox);
        for (const TextPdfLine &line : m_content.lines) {
            const std::optional<platform::PDFFont> font
                = platform::PDFFont::named(QStringLiteral("Helvetica"), line.size);
            if (!font || line.text.isEmpty())
                continue;
            // PDF coordinates grow upward from the bottom, while line.y counts down from the top.
            // On a page 842 points high, a y of 50 gives a top of 792; with a line height of 12,
            // the rectangle spans 780 to 792.
            const double top = media.top() + media.height() - line.y;
            const double width = qMax(1.0, font->width(line.text));
            context.drawText(
                line.text,
                QRectF(media.left() + line.x, top - font->lineHeight(), width, font->lineHeight()),
                *font, Qt::black);
        }
    }

private:
    TextPdfPage m_content;
};
} // namespace

std::optional<QByteArray> writeTextPdf(const QList<TextPdfPage> &pages)
{
    if (pages.isEmpty())
        return std::nullopt;
    platform::PDFDocument document;
    for (const TextPdfPage &page : pages)
        document.insertPage(std::make_shared<TextPage>(page), document.pageCount());
    return document.dataRepresentation();
}
