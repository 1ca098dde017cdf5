#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// The source list's own pictures, where the style has no fitting symbol (a star, a tag): each
// is bundled, draws at the row's size and shows its colour in the middle.
TEST(SourceListImages, TheBundledPicturesDrawAtTheRowSize)
{
    struct Case
    {
        const char *name;
        QColor middle;
    };
    const Case cases[] = {
        {"StarMarkTemplate", QColor(0xf5, 0xb4, 0x00)},
        {"TagTemplate", QColor(0x8e, 0x8e, 0x93)},
    };
    for (const Case &c : cases) {
        const QIcon icon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(c.name)));
        const QImage image = icon.pixmap(18, 18).toImage();
        ASSERT_FALSE(image.isNull()) << c.name;
        const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2 + 1);
        EXPECT_EQ(seen.alpha(), 255) << c.name;
        EXPECT_NEAR(seen.red(), c.middle.red(), 24) << c.name;
        EXPECT_NEAR(seen.green(), c.middle.green(), 24) << c.name;
        EXPECT_NEAR(seen.blue(), c.middle.blue(), 24) << c.name;
    }
}

} // namespace
