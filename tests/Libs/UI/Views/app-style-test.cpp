// The program's style over Fusion: check boxes and radio buttons, alone and in a list, keep an
// outline that stands out from their fill on a dark palette, and the light look is Fusion's own.
#include "Libs/UI/Views/app-style.h"
#include "Libs/UI/folvara-colors.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleFactory>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QPalette darkPalette()
{
    QPalette palette(QColor(0x3a, 0x3a, 0x3c), QColor(0x2b, 0x2b, 0x2d));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    return palette;
}

std::unique_ptr<QStyle> fusion()
{
    return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
}

// The strongest contrast against the fill anywhere in the widget drawn in `style`: the
// widgets carry no text, so that only the indicator's outline can stand out.
double strongestEdge(QWidget &widget, QStyle &style, const QPalette &palette)
{
    widget.setStyle(&style);
    widget.setPalette(palette);
    widget.resize(60, 30);
    const QImage image = widget.grab().toImage();
    const QColor fill = palette.color(QPalette::Base);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, folvaraContrastRatio(image.pixelColor(x, y), fill));
    return best;
}

struct Indicator
{
    const char *what;
    std::function<std::unique_ptr<QWidget>()> make;
};

const Indicator indicators[] = {
    {"check box", [] { return std::make_unique<QCheckBox>(); }},
    {"radio button", [] { return std::make_unique<QRadioButton>(); }},
    {"checkable list row",
     [] {
         auto list = std::make_unique<QListWidget>();
         list->setFrameShape(QFrame::NoFrame);
         auto *item = new QListWidgetItem(QString(), list.get());
         item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
         item->setCheckState(Qt::Unchecked);
         return list;
     }},
};

TEST(AppStyle, IndicatorsStandOutOnADarkPalette)
{
    for (const Indicator &indicator : indicators) {
        AppStyle style(fusion().release());
        std::unique_ptr<QWidget> widget = indicator.make();
        EXPECT_GE(strongestEdge(*widget, style, darkPalette()), 2.5) << indicator.what;
    }
}

TEST(AppStyle, TheLightLookIsTheBaseStylesOwn)
{
    const QPalette light = fusion()->standardPalette();
    for (const Indicator &indicator : indicators) {
        const std::unique_ptr<QStyle> base = fusion();
        AppStyle style(fusion().release());
        std::unique_ptr<QWidget> plain = indicator.make(), ours = indicator.make();
        for (auto [widget, with] : {std::pair {plain.get(), base.get()},
                                    std::pair {ours.get(), static_cast<QStyle *>(&style)}}) {
            widget->setStyle(with);
            widget->setPalette(light);
            widget->resize(60, 30);
        }
        EXPECT_EQ(plain->grab().toImage(), ours->grab().toImage()) << indicator.what;
    }
}

} // namespace
