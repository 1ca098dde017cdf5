/*
 * Checks the invisible text that a SmartPDFPage lays over its content from a found page. A blank
 * page gets a found page, is drawn into a RecordingContext, and the recorded fills, texts, saves
 * and transforms are compared; one test writes a real PDF instead and reads it back through
 * Poppler and the program's own extraction. Found boxes are measured down from the top left and
 * drawn boxes up from the bottom left, so expected y values are flipped. The last test changes the
 * shared user defaults and removes its key again.
 */
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Platform/Foundation/user-defaults.h"
#include "pdf-test-tools.h"

#include <gtest/gtest.h>

using pdftest::RecordingContext;
using platform::PDFDisplayBox;
using platform::PDFGraphicsContext;

namespace {

using pdftest::foundPage;

SmartFoundItem item(const QString &text, const QRectF &box)
{
    return pdftest::foundItem(text, box);
}

std::shared_ptr<SmartPDFPage> pageOfSize(QSizeF size)
{
    return std::make_shared<SmartPDFPage>(
        platform::PDFPageContent::blank(QRectF(QPointF(0, 0), size)));
}

QByteArray written(const std::shared_ptr<SmartPDFPage> &page)
{
    return page->makeDocument()->dataRepresentation().value_or(QByteArray());
}

void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(SmartPDFTextLayer, ItemsAreScaledFromTheFoundPageToTheBox)
{
    // Twice the found page in both directions, so positions, sizes and the font all take the
    // factor 2.
    const auto page = pageOfSize(QSizeF(1224, 1584));
    page->setFoundPage(
        foundPage(QSizeF(612, 792), {item("Total 19,99", QRectF(100, 50, 200, 10))}));
    page->setDebug(true);
    RecordingContext context;
    page->drawInvisibleText(PDFDisplayBox::mediaBox, context);
    ASSERT_EQ(context.fills.size(), 1);
    // The y axis is flipped after scaling: 1584 - 2 * (50 + 10) = 1464. The other values are just
    // doubled.
    expectRect(context.fills[0].rect, QRectF(200, 1464, 400, 20));
    ASSERT_EQ(context.texts.size(), 1);
    // The font size is the scaled box height, 2 * 10.
    EXPECT_EQ(context.texts[0].fontSize, 20);
    EXPECT_EQ(context.texts[0].text, QStringLiteral("Total 19,99"));
    // Stretched to the box's width, starting at its left edge and bottom.
    EXPECT_NEAR(context.texts[0].rect.x(), 200, 1e-9);
    EXPECT_NEAR(context.texts[0].rect.y(), 1464, 1e-9);
    EXPECT_NEAR(context.texts[0].rect.width(), 400, 1e-9);
    // The layer must hand the graphics state back as it found it, or later drawing would be moved
    // and scaled too.
    EXPECT_EQ(context.saves, context.restores);
    EXPECT_EQ(context.current, QTransform());

    // Found boxes are measured from the box's own corner, wherever the media box starts.
    const auto moved = std::make_shared<SmartPDFPage>(
        platform::PDFPageContent::blank(QRectF(50, -30, 1224, 1584)));
    moved->setFoundPage(*page->foundPage());
    moved->setDebug(true);
    RecordingContext movedContext;
    moved->drawInvisibleText(PDFDisplayBox::mediaBox, movedContext);
    ASSERT_EQ(movedContext.fills.size(), 1);
    // The corner is added after scaling: 50 + 200 = 250 and -30 + 1464 = 1434.
    expectRect(movedContext.fills[0].rect, QRectF(250, 1434, 400, 20));
}

TEST(SmartPDFTextLayer, UnusableFoundPagesAndItemsAreLeftOut)
{
    const auto page = pageOfSize(QSizeF(612, 792));
    SmartFoundPage noHeight = foundPage(QSizeF(612, 792), {item("x", QRectF(1, 1, 10, 10))});
    noHeight.size->h.reset();
    SmartFoundPage noItems = foundPage(QSizeF(612, 792), {});
    noItems.items.reset();
    for (const SmartFoundPage &found : {noHeight, noItems}) {
        page->setFoundPage(found);
        RecordingContext context;
        page->drawInvisibleText(PDFDisplayBox::mediaBox, context);
        EXPECT_TRUE(context.texts.isEmpty());
        // Such a found page is given up before the graphics state is even saved.
        EXPECT_EQ(context.saves, 0);
    }

    SmartFoundItem noText = item("x", QRectF(1, 1, 10, 10));
    noText.text.reset();
    SmartFoundItem partBox = item("part", QRectF(1, 1, 10, 10));
    partBox.box->w.reset();
    // Left out in turn: blank text, no text, a box without a width, zero height, zero width and a
    // lone zero-width space. Only the last item can be drawn and stretched to its box.
    page->setFoundPage(
        foundPage(QSizeF(612, 792),
                  {item(" ", QRectF(1, 1, 10, 10)), noText, partBox,
                   item("flat", QRectF(1, 1, 10, 0)), item("thin", QRectF(1, 1, 0, 10)),
                   item("\u200B", QRectF(1, 1, 10, 10)), item(" kept ", QRectF(5, 5, 50, 10))}));
    RecordingContext context;
    page->drawInvisibleText(PDFDisplayBox::mediaBox, context);
    ASSERT_EQ(context.texts.size(), 1);
    EXPECT_EQ(context.texts[0].text, QStringLiteral(" kept ")); // drawn as it is, untrimmed
    EXPECT_EQ(context.saves, context.restores);
}

TEST(SmartPDFTextLayer, DebugLookIsForTheScreenOnly)
{
    const auto page = pageOfSize(QSizeF(612, 792));
    QList<SmartFoundItem> items;
    for (int i = 0; i < 4; ++i)
        items.append(item(QStringLiteral("item %1").arg(i), QRectF(10, 10 + 20 * i, 100, 12)));
    page->setFoundPage(foundPage(QSizeF(612, 792), items));
    page->setDebug(true);

    RecordingContext screen(PDFGraphicsContext::Purpose::display);
    page->drawInvisibleText(PDFDisplayBox::mediaBox, screen);
    ASSERT_EQ(screen.fills.size(), 4);
    // Each fill is 0.2 more opaque than the one before: item 3 has 0.1 + 3 * 0.2 = 0.7.
    const double alphas[] = {0.1, 0.3, 0.5, 0.7};
    for (int i = 0; i < 4; ++i) {
        const QColor color = screen.fills[i].color;
        EXPECT_EQ(color.greenF(), 1);
        EXPECT_EQ(color.blueF(), i % 2 == 0 ? 0 : 1) << i; // green, cyan, green, cyan
        EXPECT_NEAR(color.alphaF(), alphas[i], 0.005) << i;
        EXPECT_EQ(screen.texts[i].color, QColor::fromRgbF(1, 0, 0, 0.5f));
    }

    // Debug is still on here. The context's purpose decides, so a written file gets no fills and
    // fully transparent text.
    RecordingContext file(PDFGraphicsContext::Purpose::writing);
    page->drawInvisibleText(PDFDisplayBox::mediaBox, file);
    EXPECT_TRUE(file.fills.isEmpty());
    ASSERT_EQ(file.texts.size(), 4);
    for (const auto &text : file.texts)
        EXPECT_EQ(text.color.alpha(), 0);
}

// What a reader of the written PDF sees: the text, where the found page put it, and nothing.
TEST(SmartPDFTextLayer, WrittenLayerIsFoundButNotShown)
{
    const auto page = pageOfSize(QSizeF(612, 792));
    page->setFoundPage(foundPage(QSizeF(612, 792),
                                 {item("Rechnung", QRectF(100, 50, 200, 10)),
                                  item("Grüße 1.234,56 €", QRectF(72, 400, 150, 14))}));
    page->setDebug(true); // never makes the written layer visible
    const QByteArray pdf = written(page);

    const QList<pdftest::PopplerWord> words = pdftest::popplerWords(pdf);
    QStringList found;
    for (const auto &word : words)
        found.append(word.text);
    // Poppler splits at spaces, so the second item comes back as three words.
    EXPECT_EQ(found, (QStringList {"Rechnung", "Grüße", "1.234,56", "€"}));
    ASSERT_FALSE(words.isEmpty());
    EXPECT_NEAR(words[0].box.left(), 100, 0.5);
    EXPECT_NEAR(words[0].box.right(), 300, 0.5);
    EXPECT_NEAR(words[0].box.bottom(), 60, 1);
    EXPECT_NEAR(words[0].box.top(), 50, 1.5);

    const QImage image = pdftest::popplerRender(pdf, 36);
    ASSERT_FALSE(image.isNull());
    // The page itself is blank, so a single pixel that is not white means that the layer shows.
    // The assertion stops at the first one instead of reporting thousands.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qGray(image.pixel(x, y)), 255) << x << "," << y;
    }

    // The program's own extraction reads the layer back into the same boxes.
    const auto read = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(read);
    const SmartFoundPage again = extractFoundPage(*read->page(0));
    // The extraction joins the three words of the second line into one item again.
    ASSERT_EQ(again.items->size(), 2);
    EXPECT_EQ(again.items->value(1).text, QStringLiteral("Grüße 1.234,56 €"));
    EXPECT_NEAR(*again.items->value(1).box->x, 72, 0.5);
    EXPECT_NEAR(*again.items->value(1).box->w, 150, 1);
}

TEST(SmartPDFTextLayer, DrawingTurnsTheLayerAboutTheBoxCentre)
{
    // The sides differ, so that a quarter turn has to rescale the layer; a square page would hide
    // a missing scale.
    const auto page = pageOfSize(QSizeF(200, 100));
    page->setFoundPage(foundPage(QSizeF(200, 100), {item("x", QRectF(10, 10, 20, 10))}));
    const auto textTransform = [&](qint64 rotation) {
        page->setTextRotation(rotation);
        RecordingContext context;
        page->draw(PDFDisplayBox::mediaBox, context);
        EXPECT_EQ(context.pageContentDrawn, 1);
        EXPECT_EQ(context.saves, context.restores);
        return context.texts.value(0).transform;
    };
    // Qt multiplies row vectors, so a turned text has the transform item * layer. Multiplying by
    // the inverse of the item's part from the left leaves the layer alone.
    const QTransform upright = textTransform(0);
    struct Case
    {
        qint64 rotation;
        double sx, sy, degrees;
    };
    // Multiples of 180 keep the scale. Other angles, 45 included, fit the layer to swapped sides:
    // sx = 100 / 200 = 0.5 and sy = 200 / 100 = 2, so after a quarter turn the 200 x 100 layer
    // covers the page again.
    const Case cases[]
        = {{0, 1, 1, 0},         {360, 1, 1, 0},   {-360, 1, 1, 0},    {180, 1, 1, 180},
           {-180, 1, 1, 180},    {90, 0.5, 2, 90}, {270, 0.5, 2, 270}, {-90, 0.5, 2, -90},
           {-270, 0.5, 2, -270}, {45, 0.5, 2, 45}, {405, 0.5, 2, 45}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation);
        // The layer's part: what the rotation added to the item's own transform.
        const QTransform layer = upright.inverted() * textTransform(c.rotation);
        const double radians = c.degrees * M_PI / 180;
        // Scaling comes before turning: for 90 degrees m12 is 0.5 and m21 is -2, while m11 and m22
        // vanish.
        EXPECT_NEAR(layer.m11(), c.sx * std::cos(radians), 1e-9);
        EXPECT_NEAR(layer.m12(), c.sx * std::sin(radians), 1e-9);
        EXPECT_NEAR(layer.m21(), -c.sy * std::sin(radians), 1e-9);
        EXPECT_NEAR(layer.m22(), c.sy * std::cos(radians), 1e-9);
        const QPointF centre = layer.map(QPointF(100, 50));
        EXPECT_NEAR(centre.x(), 100, 1e-9);
        EXPECT_NEAR(centre.y(), 50, 1e-9);
    }
}

TEST(SmartPDFTextLayer, TheDebugDefaultTurnsDebugOnAndNeverOff)
{
    // These defaults are shared by the whole process, so the key must be gone again at the end, or
    // pages drawn by other tests would switch to debug.
    auto &defaults = platform::UserDefaults::standard();
    const auto page = pageOfSize(QSizeF(100, 100));
    RecordingContext context;
    page->draw(PDFDisplayBox::mediaBox, context);
    EXPECT_FALSE(page->debug());
    defaults.set(QStringLiteral("debug"), true);
    page->draw(PDFDisplayBox::mediaBox, context);
    EXPECT_TRUE(page->debug());
    // Drawing copies the default into the page's own flag, which stays set once the key is
    // removed.
    defaults.removeObject(QStringLiteral("debug"));
    page->draw(PDFDisplayBox::mediaBox, context);
    EXPECT_TRUE(page->debug());
}
