#include "Platform/PDF/pdf-font.h"

#include <gtest/gtest.h>

using platform::PDFFont;

TEST(PDFFont, OnlyHelveticaAtAPositiveSize)
{
    EXPECT_TRUE(PDFFont::named(QStringLiteral("Helvetica"), 12));
    EXPECT_FALSE(PDFFont::named(QStringLiteral("Times-Roman"), 12));
    EXPECT_FALSE(PDFFont::named(QStringLiteral("Helvetica"), 0));
    EXPECT_FALSE(
        PDFFont::named(QStringLiteral("Helvetica"), std::numeric_limits<double>::infinity()));
}

TEST(PDFFont, MeasuresWithHelveticasWidths)
{
    const PDFFont font = *PDFFont::named(QStringLiteral("Helvetica"), 10);
    // Helvetica's own widths: A 667, space 278, i 222, ü 556.
    EXPECT_NEAR(font.width(QStringLiteral("A i")), (667 + 278 + 222) / 100.0, 1e-9);
    EXPECT_NEAR(font.width(QStringLiteral("ü")), 5.56, 1e-9);
    EXPECT_NEAR(font.ascent(), 7.18, 1e-9);
    EXPECT_NEAR(font.lineHeight(), 9.25, 1e-9);
    // Helvetica has no such glyph: its missing glyph's width.
    EXPECT_NEAR(font.width(QStringLiteral("中")), 2.78, 1e-9);
    EXPECT_NEAR(font.width(QStringLiteral("\U0001F600")), 2.78, 1e-9);
    // Zero-width characters that Helvetica lacks take no room.
    EXPECT_EQ(font.width(QStringLiteral("\u200B\u200B")), 0);
    EXPECT_EQ(font.width(QString()), 0);
}
