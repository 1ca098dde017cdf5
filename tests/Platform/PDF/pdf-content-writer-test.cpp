/*
 * Checks what ends up in a written page when its draw override mixes the page's own content with
 * new drawing. A DrawingPage carries a callback that runs when the document is written;
 * `writtenPage` puts that page into a new document, writes it, parses the bytes and returns the
 * page read back. The assertions then look at the text of that page and at the position of
 * selections in it. `drawLine` is the shared way of putting text on the context.
 */
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "pdf-fixtures.h"

#include <functional>
#include <gtest/gtest.h>

using platform::PDFDisplayBox;
using platform::PDFDocument;
using platform::PDFFont;
using platform::PDFGraphicsContext;
using platform::PDFPage;

namespace {

// A page that draws what a test asks for when it is written.
class DrawingPage : public PDFPage
{
public:
    using Drawing = std::function<void(DrawingPage &, PDFDisplayBox, PDFGraphicsContext &)>;
    DrawingPage(platform::PDFPageContent content, Drawing drawing)
        : PDFPage(std::move(content)), m_drawing(std::move(drawing))
    { }

    void draw(PDFDisplayBox box, PDFGraphicsContext &context) override
    {
        m_drawing(*this, box, context);
    }
    // The qualified call reaches the base class's drawing directly. Calling draw from a callback
    // instead would land in the override, which runs the callback again without end.
    void drawOwnContent(PDFDisplayBox box, PDFGraphicsContext &context)
    {
        PDFPage::draw(box, context);
    }

private:
    Drawing m_drawing;
};

std::shared_ptr<PDFPage> writtenPage(const std::shared_ptr<PDFPage> &page,
                                     PDFDocument::PageDrawing drawing
                                     = PDFDocument::PageDrawing::drawn)
{
    PDFDocument document;
    document.insertPage(page, 0);
    const auto data = document.dataRepresentation(drawing);
    EXPECT_TRUE(data);
    static std::vector<std::unique_ptr<PDFDocument>> keep; // pages outlive the test's document
    // If writing gave no data, empty bytes are parsed, which yields null. The function then
    // returns null, and the caller's ASSERT_TRUE ends the test.
    keep.push_back(PDFDocument::fromData(data.value_or(QByteArray())));
    EXPECT_TRUE(keep.back());
    return keep.back() ? keep.back()->page(0) : nullptr;
}

platform::PDFPageContent fixturePage(const QString &name)
{
    // The opened documents are held until the process ends, so the returned content never outlives
    // the document it was taken from.
    static std::vector<std::unique_ptr<PDFDocument>> keep;
    keep.push_back(pdftest::openFixture(name));
    return keep.back()->page(0)->content();
}

void drawLine(PDFGraphicsContext &context, const QString &text, QPointF at, double size,
              const QColor &color)
{
    const auto font = PDFFont::named(QStringLiteral("Helvetica"), size);
    // ASSERT_TRUE needs a function that returns void and leaves only this one. Without the font
    // the line is missing, the failure is recorded and the calling test runs on.
    ASSERT_TRUE(font);
    context.drawText(text, QRectF(at, QSizeF(font->width(text), font->lineHeight())), *font, color);
}

} // namespace

TEST(PDFContentWriter, DrawnTextIsWrittenAsTextOverThePageContent)
{
    // The string mixes Latin, Greek, Cyrillic and Chinese with an emoji, which takes two QChars,
    // so no single-byte encoding could hold it.
    const QString text = QStringLiteral("Grüße Ωμέγα Привет 中文 😀 end");
    const auto page = std::make_shared<DrawingPage>(
        fixturePage(QStringLiteral("text.pdf")),
        [&](DrawingPage &self, PDFDisplayBox box, PDFGraphicsContext &context) {
            self.drawOwnContent(box, context);
            // The colour has an alpha of 0: text that cannot be seen must still be written as text
            // that can be read and selected.
            drawLine(context, text, QPointF(100, 300), 20, Qt::transparent);
        });
    const auto written = writtenPage(page);
    ASSERT_TRUE(written);
    const QString read = written->string();
    EXPECT_TRUE(read.startsWith(QStringLiteral("Invoice No. 42\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(text)) << read.toStdString();

    // The text stands where it was drawn: its line's top at the rectangle's top.
    const auto textOnPage = written->text();
    const auto end = textOnPage->selection(textOnPage->string().indexOf(QStringLiteral("end")), 3);
    ASSERT_TRUE(end);
    const double lineHeight = PDFFont::named(QStringLiteral("Helvetica"), 20)->lineHeight();
    // The rectangle starts at y 300 and is one line high, so its middle lies at 300 plus half the
    // line height. The tolerance leaves room for selection bounds that differ from the full line.
    EXPECT_NEAR(end->bounds().center().y(), 300 + lineHeight / 2, 4);
    const auto start
        = textOnPage->selection(textOnPage->string().indexOf(QStringLiteral("Grüße")), 1);
    EXPECT_NEAR(start->bounds().x(), 100, 1);
}

TEST(PDFContentWriter, ManyDifferentCharactersStayReadable)
{
    QString text;
    // These are 600 consecutive characters, U+0400 to U+0657, more than the 256 codes that a font
    // with one-byte codes can tell apart.
    for (char32_t c = 0x400; c < 0x400 + 600; ++c)
        text.append(QChar(char16_t(c)));
    const auto page = std::make_shared<DrawingPage>(
        platform::PDFPageContent::blank(),
        [&](DrawingPage &, PDFDisplayBox, PDFGraphicsContext &context) {
            // Six rows of 100 characters cover all 600. They go down the page from y 700 to y 550,
            // so reading from top to bottom gives the original order.
            for (int row = 0; row < 6; ++row)
                drawLine(context, text.mid(row * 100, 100), QPointF(10, 700 - row * 30), 4,
                         Qt::black);
        });
    const auto written = writtenPage(page);
    ASSERT_TRUE(written);
    // Each row is read back as a line of its own, so the line breaks are removed before comparing.
    EXPECT_EQ(QString(written->string()).remove(u'\n'), text);
}

TEST(PDFContentWriter, PageContentGoesWhereAndWhetherThePageDrawsIt)
{
    // Not drawn: the written page is without it.
    const auto omitted = writtenPage(
        std::make_shared<DrawingPage>(fixturePage(QStringLiteral("text.pdf")),
                                      [](DrawingPage &, PDFDisplayBox, PDFGraphicsContext &) {}));
    ASSERT_TRUE(omitted);
    EXPECT_TRUE(omitted->string().isEmpty());

    // Drawn under a transform, and with a state left unrestored.
    const auto scaled = writtenPage(std::make_shared<DrawingPage>(
        fixturePage(QStringLiteral("text.pdf")),
        [](DrawingPage &self, PDFDisplayBox box, PDFGraphicsContext &context) {
            context.saveGState();
            context.concatCTM(QTransform::fromScale(0.5, 0.5));
            self.drawOwnContent(box, context);
            // This is the second save without a restore, and the scale is still in force when the
            // callback returns. The writer has to cope with both.
            context.saveGState();
            context.fillRect(QRectF(0, 0, 10, 10), QColor(255, 0, 0, 128));
        }));
    ASSERT_TRUE(scaled);
    const auto text = scaled->text();
    const auto word = text->selection(text->string().indexOf(QStringLiteral("Invoice")), 7);
    ASSERT_TRUE(word);
    // At a scale of 0.5, x 36 stands for 72 on the unscaled page, and a y below 350 for one below
    // 700.
    EXPECT_NEAR(word->bounds().x(), 36, 0.5);
    EXPECT_LT(word->bounds().y(), 350);

    // Written with the content only, whatever the page draws.
    const auto contentOnly = writtenPage(
        std::make_shared<DrawingPage>(
            fixturePage(QStringLiteral("text.pdf")),
            [](DrawingPage &, PDFDisplayBox, PDFGraphicsContext &context) {
                // The callback never draws the page's own content, so the "Invoice" found below
                // cannot have come from it.
                drawLine(context, QStringLiteral("extra"), QPointF(10, 10), 10, Qt::black);
            }),
        PDFDocument::PageDrawing::contentOnly);
    ASSERT_TRUE(contentOnly);
    EXPECT_TRUE(contentOnly->string().startsWith(QStringLiteral("Invoice")));
    EXPECT_FALSE(contentOnly->string().contains(QStringLiteral("extra")));
}
