/*
 * Checks the system colours as CSS texts and the tracking of the light or dark look. The look
 * comes from a desktop portal when one answers and from the application palette otherwise, so the
 * tests either skip themselves or bring up a mock portal. Changes arrive through the event loop,
 * which waitFor keeps turning while a test waits. The palette belongs to the whole application, so
 * tests that replace it save it first and put it back.
 */
#include "Libs/UI/Views/app-style.h"
#include "Libs/UI/appearance-observer.h"
#include "Libs/UI/system-colors.h"
#include "support/log-capture.h"
#include "support/portal-settings-mock.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

TEST(VqSystemColors, CssTexts)
{
    struct Case
    {
        QColor color;
        const char *css;
    };
    // Opaque colours take the short form, where 255, 128, 1 becomes ff, 80, 01. With transparency
    // the text switches to rgba with three decimals, as in 0.100.
    const Case cases[] = {
        {QColor(0, 0, 0), "#000000"},
        {QColor(255, 128, 1), "#ff8001"},
        {QColor(0, 0, 0, 0), "rgba(0, 0, 0, 0.000)"},
        {QColor::fromRgbF(1, 1, 1, 0.1f), "rgba(255, 255, 255, 0.100)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VqSystemColors::cssText(c.color), QString::fromUtf8(c.css)) << c.css;
}

TEST(VqSystemColors, EveryNameHasAColourAndUnknownNamesAreLogged)
{
    LogCapture log;
    // One unknown name is added to the full list. The result must be as long as the list without
    // it, so the name is dropped rather than mapped to some default colour.
    const QHash<QString, QString> colors = VqSystemColors::colorsDict(
        VqSystemColors::colorNames() + QStringList {QStringLiteral("noSuchColor")},
        QGuiApplication::palette(), false);
    EXPECT_EQ(colors.size(), VqSystemColors::colorNames().size());
    EXPECT_EQ(colors.value(QStringLiteral("black")), QStringLiteral("#000000"));
    EXPECT_TRUE(colors.value(QStringLiteral("quaternaryLabel")).startsWith(QLatin1String("rgba(")));
    EXPECT_FALSE(colors.contains(QStringLiteral("noSuchColor")));
    EXPECT_EQ(log.messages(VqLogLevel_info),
              QStringList {QStringLiteral("VqSystemColors: Could not get color for name "
                                          "'noSuchColor'")});
    // The dark look has colours of its own.
    const QHash<QString, QString> dark = VqSystemColors::colorsDict(
        VqSystemColors::colorNames(), vqPaletteForAppearance(true), true);
    // The same names are asked for in both looks, so a table that ignored the dark flag or the
    // palette would give equal texts and fail here.
    EXPECT_NE(dark.value(QStringLiteral("systemBlue")), colors.value(QStringLiteral("systemBlue")));
    EXPECT_NE(dark.value(QStringLiteral("windowBackground")),
              VqSystemColors::colorsDict({QStringLiteral("windowBackground")},
                                         vqPaletteForAppearance(false), false)
                  .value(QStringLiteral("windowBackground")));
}

namespace {

// Turns the event loop in slices of up to 10 ms until done holds or the time is up, then asks done
// once more for the result. With a condition that stays false it serves as a plain pause during
// which events are still handled.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(VqSystemColors, AsynchronousFormsAnswerOnTheMainThread)
{
    QString mode;
    QHash<QString, QString> colors;
    std::thread worker([&] {
        vqAppearanceModeAsync([&](const QString &answer) { mode = answer; });
        VqSystemColors::currentColorsDictAsync(
            [&](const QHash<QString, QString> &answer) { colors = answer; });
    });
    // The main thread handles no events while it is blocked here, so answers meant for it arrive
    // during the wait below, when the worker no longer touches the variables.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return !colors.isEmpty(); }, 2000));
    // The wait watches colors alone. The mode was asked for first, so its answer is expected to be
    // there by then.
    EXPECT_EQ(mode, vqAppearanceMode());
    EXPECT_EQ(colors.size(), VqSystemColors::colorNames().size());
}

TEST(VqAppearanceObserver, WithoutAPortalThePalettesLightnessDecides)
{
    // A portal's answer would take precedence over the palette, and the changes below would decide
    // nothing.
    if (vqPortalColorScheme())
        GTEST_SKIP() << "a desktop portal answers here";
    const QPalette before = QGuiApplication::palette();
    // Starts from a light palette before the observer exists, so that the dark one set later
    // counts as a change.
    QGuiApplication::setPalette(vqPaletteForAppearance(false));
    int calls = 0;
    bool reportedDark = false;
    VqAppearanceObserver observer([&](bool dark, const QHash<QString, QString> &) {
        ++calls;
        reportedDark = dark;
    });
    QGuiApplication::setPalette(vqPaletteForAppearance(true));
    ASSERT_TRUE(waitFor([&] { return calls > 0; }, 2000));
    EXPECT_TRUE(reportedDark);
    EXPECT_EQ(vqAppearanceMode(), QStringLiteral("dark"));
    QGuiApplication::setPalette(before);
}

// Registered to run under dbus-run-session (tests/CMakeLists.txt).
TEST(SessionBus, PortalThemeChangeCallsTheHandlerOnceAfterAPause)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    auto portal = std::make_unique<MockPortal>();
    ASSERT_TRUE(portal->registered);
    // The mock starts out with 2, which reads as not dark; the tests below switch to dark with 1.
    EXPECT_EQ(vqPortalColorScheme(), 2u);
    EXPECT_FALSE(vqIsDarkAppearance());

    int calls = 0;
    bool reportedDark = false;
    QHash<QString, QString> colors;
    QElapsedTimer sinceChange;
    qint64 delay = -1;
    VqAppearanceObserver observer([&](bool dark, const QHash<QString, QString> &newColors) {
        ++calls;
        reportedDark = dark;
        colors = newColors;
        delay = sinceChange.elapsed();
    });
    EXPECT_EQ(observer.lastIsDark(), false);

    // The same look again is no change.
    portal->change(2);
    // Waits the full 300 ms, well past the handler's pause, so a late call would still be counted.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(calls, 0);

    // Started right before the change, so the delay taken in the handler covers the whole pause.
    sinceChange.start();
    portal->change(1);
    ASSERT_TRUE(waitFor([&] { return calls > 0; }, 3000));
    // Keeps listening after the first call, so that a second one for the same change would show up
    // in the count.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reportedDark);
    // Shows that the handler is held back and not called directly from the change signal.
    EXPECT_GE(delay, 90);
    EXPECT_EQ(colors.size(), VqSystemColors::colorNames().size());
    EXPECT_TRUE(vqIsDarkAppearance());
    EXPECT_EQ(vqAppearanceMode(), QStringLiteral("dark"));
}

TEST(SessionBus, ObserverGoneBeforeThePauseEndsCallsNothing)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    MockPortal portal;
    int calls = 0;
    {
        VqAppearanceObserver observer([&](bool, const QHash<QString, QString> &) { ++calls; });
        portal.change(1);
        // Waits until the observer has noted the change while its handler is still pending.
        // Leaving the block then destroys it within the pause.
        waitFor([&] { return observer.lastIsDark() == true; }, 2000);
    }
    // Longer than the pause, so a call that outlived the observer would be caught.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(calls, 0);
}

// The widgets follow the desktop's look as the web views do: dark from the start when the
// desktop is dark, and light or dark again at each switch, while the window stays open.
TEST(SessionBus, WidgetsTakeTheDesktopsLookAndSwitchLive)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QPalette before = QGuiApplication::palette();
    auto portal = std::make_unique<MockPortal>();
    ASSERT_TRUE(portal->registered);
    // The desktop is made dark before the style starts to follow it, so the first check covers the
    // look at start and not a switch.
    portal->change(1);
    ASSERT_TRUE(waitFor([] { return vqIsDarkAppearance(); }, 3000));
    // Lightness runs from 0 to 255, so 128 splits the range. Background and text are both checked,
    // because a dark window with dark text would not be a usable dark look.
    const auto darkWindow = [](const QWidget &widget) {
        return widget.palette().color(QPalette::Window).lightness() < 128
            && widget.palette().color(QPalette::WindowText).lightness() > 128;
    };
    {
        QObject owner;
        AppStyle::followDesktopAppearance(&owner);
        QWidget window;
        window.show();
        EXPECT_TRUE(darkWindow(window));
        // The same open window is used for both switches, so its palette has to change in place.
        portal->change(2);
        EXPECT_TRUE(waitFor([&] { return !darkWindow(window); }, 3000));
        portal->change(1);
        EXPECT_TRUE(waitFor([&] { return darkWindow(window); }, 3000));
    }
    // Put back once the window and the owner are gone, so the tests that follow start from the
    // palette they expect.
    QApplication::setPalette(before);
}
