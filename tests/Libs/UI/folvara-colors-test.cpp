// Colours that must stay readable: the contrast measure and the shade a fixed mark colour takes
// as text on the light and the dark palettes.
#include "Libs/UI/folvara-colors.h"

#include <gtest/gtest.h>

namespace {

TEST(FolvaraColors, ContrastRatioFollowsTheGuidelinesScale)
{
    struct Case
    {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0}, // the order does not matter
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x2f, 0x80, 0xed), QColor(0x2f, 0x80, 0xed), 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(folvaraContrastRatio(c.a, c.b), c.ratio, 0.01)
            << qPrintable(c.a.name()) << ' ' << qPrintable(c.b.name());
}

TEST(FolvaraColors, ReadableOnReachesTheContrastAndKeepsTheHue)
{
    const QColor lightRow(Qt::white), darkRow(0x1e, 0x1e, 0x20), midGrey(0x76, 0x76, 0x76);
    struct Case
    {
        const char *what;
        QColor color, background;
        double minimum;
        bool changed;
    };
    const Case cases[] = {
        {"credit green on a light row", folvaraCreditColor(), lightRow, 4.5, true},
        {"credit green on a dark row", folvaraCreditColor(), darkRow, 4.5, false},
        {"debit red on a dark row", folvaraDebitColor(), darkRow, 4.5, true},
        {"black on white", Qt::black, lightRow, 4.5, false},
        {"a dark fill as an outline of itself", darkRow, darkRow, 3.0, true},
        {"a lower bar is kept", QColor(0x99, 0x99, 0x99), lightRow, 2.5, false},
    };
    for (const Case &c : cases) {
        const QColor result = folvaraReadableOn(c.color, c.background, c.minimum);
        EXPECT_GE(folvaraContrastRatio(result, c.background), c.minimum) << c.what;
        EXPECT_EQ(result != c.color, c.changed) << c.what;
        // A mix toward black or white keeps the hue of a coloured mark.
        if (c.color.hsvHue() >= 0 && c.changed) {
            EXPECT_NEAR(result.hsvHue(), c.color.hsvHue(), 3) << c.what;
        }
    }
    // On a grey that neither black nor white beats by 4.5 the answer is the better end.
    const QColor onGrey = folvaraReadableOn(folvaraCreditColor(), midGrey, 4.5);
    EXPECT_NEAR(folvaraContrastRatio(onGrey, midGrey), 4.55, 0.1);
}

} // namespace
