/*
 * Places a flat button's icon and title through the static layoutFor, then drives real buttons
 * with mouse events and setters and reads back their on state, colours and glow. The layout needs
 * no widget, only sizes. A press turns the button on; whether the release turns it off again
 * depends on the momentary setting, and the colours and glow follow the on state.
 */
#include "Libs/UI/Views/flat-button.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using Position = FlatButton::ImagePosition;

// Icon and title are centred across the button when they are stacked: the icon at (100 - 16) / 2 =
// 42 and the title at (100 - 40) / 2 = 30. Without a position the icon sits at the offset passed
// last, {3, 4}.
TEST(FlatButton, IconAndTitlePlaces)
{
    struct Case
    {
        Position position;
        QPointF icon;
        QPointF title;
    };
    // 100 × 30 with a 40 × 14 title and a 16 × 16 icon (y counted from the top).
    const Case cases[] = {
        {Position::left, {15, 7}, {54, 8}},        {Position::right, {69, 7}, {2, 8}},
        {Position::below, {42, 14 - 0}, {30, 14}}, {Position::above, {42, 0}, {30, 2}},
        {Position::none, {3, 4}, {30, 8}},
    };
    for (const Case &c : cases) {
        const FlatButton::Layout layout
            = FlatButton::layoutFor(c.position, {100, 30}, {40, 14}, {16, 16}, {3, 4});
        EXPECT_EQ(layout.iconOrigin.x(), c.icon.x()) << int(c.position);
        EXPECT_EQ(layout.titleOrigin.x(), c.title.x()) << int(c.position);
    }
    const FlatButton::Layout left
        = FlatButton::layoutFor(Position::left, {100, 30}, {40, 14}, {16, 16});
    // A 16 high icon centred in 30 leaves 7 on either side. Counted from the top, that is 30 - 7 -
    // 16 = 7.
    EXPECT_EQ(left.iconOrigin.y(), 30 - 7 - 16);
}

TEST(FlatButton, ColoursAppearWithTheFirstSettingOrPress)
{
    FlatButton button;
    button.setOffAnimationDuration(0);
    EXPECT_FALSE(button.colorsApplied());
    // The false names the off state. The button is off, so this is the colour shown at once.
    button.setColor(FlatButton::ColorRole::button, false, Qt::yellow);
    EXPECT_TRUE(button.colorsApplied());
    EXPECT_EQ(button.shownColor(FlatButton::ColorRole::button), QColor(Qt::yellow));
}

TEST(FlatButton, MomentaryPressSendsOnReleaseAndDragOutCancels)
{
    FlatButton button;
    button.resize(100, 30);
    button.setOffAnimationDuration(0);
    button.setColor(FlatButton::ColorRole::button, true, Qt::blue);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_TRUE(button.isOn());
    EXPECT_EQ(button.shownColor(FlatButton::ColorRole::button), QColor(Qt::blue));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(button.isOn());
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 15));
    // A move event names no button as its cause and lists the left one as held, which makes it a
    // drag. At x = 150 it is outside the 100 wide button.
    QMouseEvent out(QEvent::MouseMove, QPointF(150, 15), button.mapToGlobal(QPointF(150, 15)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &out);
    EXPECT_FALSE(button.isOn());
    // Leaving already turned the button off, so this release sends no click and the count stays at
    // 1.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_FALSE(button.isOn());
    EXPECT_EQ(clicks.count(), 1);
}

TEST(FlatButton, ToggleKeepsItsStateAndDisabledIgnoresPresses)
{
    FlatButton button;
    button.resize(100, 30);
    // Without momentary mode the state outlives the release, and each full click flips it.
    button.setMomentary(false);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.isOn());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.isOn());

    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.isOn());
    // With this attribute set, mouse events go to whatever lies beneath the disabled button.
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(FlatButton, GlowNeedsRadiusAndOpacity)
{
    FlatButton button;
    button.setOnAnimationDuration(0);
    button.setGlowOpacity(0.5f);
    button.setOn(true);
    // The button is on and has an opacity, but no radius has been set yet. Setting one shows the
    // glow without switching the button again.
    EXPECT_FALSE(button.glowShown());
    button.setGlowRadius(4);
    EXPECT_TRUE(button.glowShown());
    button.setOn(false);
    EXPECT_FALSE(button.glowShown());
}
