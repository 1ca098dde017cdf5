/*
 * Renders two symbols in white with black as the second colour and judges them by counting pixels,
 * so no reference picture is needed. inkOf sorts the nearly opaque pixels into white, black and
 * coloured ones, and the test reads from those counts whether the second colour was used.
 */
#include "PDF/Views/pdf-symbol-icons.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The colours a symbol drawn in white with black second parts may hold: white and black at
// any coverage of the edges, nothing else.
struct Ink
{
    int white = 0;
    int black = 0;
    int other = 0;
};

Ink inkOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            if (colour.alpha() < 200)
                continue;
            // A grey such as (128, 128, 128), where white meets black, passes none of the three
            // tests and goes uncounted, while (200, 30, 30) differs by 170 and counts as other.
            if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230)
                ++ink.white;
            else if (colour.red() < 25 && colour.green() < 25 && colour.blue() < 25)
                ++ink.black;
            else if (std::abs(colour.red() - colour.blue()) > 40
                     || std::abs(colour.red() - colour.green()) > 40)
                ++ink.other;
        }
    }
    return ink;
}

} // namespace

TEST(PDFSymbolIcons, SymbolsTakeTheirColoursAndUnknownNamesGiveNothing)
{
    struct Case
    {
        const char *name;
        bool hasSecondColour;
    };
    const Case cases[] = {
        {"plus.magnifyingglass", false},
        {"arrow.up.left.and.arrow.down.right.circle.fill", true},
    };
    for (const Case &symbol : cases) {
        SCOPED_TRACE(symbol.name);
        const QPixmap pixmap
            = pdfSymbolPixmap(QString::fromUtf8(symbol.name), 32, Qt::white, 2.0, Qt::black);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(64, 64));
        EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
        const Ink ink = inkOf(pixmap);
        EXPECT_GT(ink.white, 50);
        EXPECT_EQ(ink.other, 0);
        // Two booleans are compared: a one-colour symbol may hold up to 20 black pixels, a
        // two-colour one needs 21.
        EXPECT_EQ(ink.black > 20, symbol.hasSecondColour);
    }
    EXPECT_TRUE(pdfSymbolPixmap(QStringLiteral("no.such.symbol"), 32, Qt::white, 1.0).isNull());
    EXPECT_FALSE(pdfSymbolExists(QStringLiteral("no.such.symbol")));
}
