/*
 * Decides whether the desktop is dark and turns colour names into CSS text for that appearance.
 * The desktop portal is asked first, over the session bus; the application's palette decides when
 * the portal gives no clear answer. The resulting flag picks a palette, and a table of rules
 * computes each named colour from palette and flag together, so the two must belong to the same
 * appearance. Nothing is cached but the two constant tables: each question asks the portal again
 * and can block for a moment. The asynchronous variants queue the same work on the application
 * object's thread and call back there.
 */
#include "Libs/UI/system-colors.h"

#include "Libs/LoggingCommon/logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cmath>
#include <functional>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Read answers a variant inside a variant, ReadOne the plain variant.
QVariant unwrapped(QVariant value)
{
    // A loop, so that one and two layers of wrapping end in the same plain value; a value that is
    // not wrapped passes unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Asks the portal once through the given method. An error, a timeout, an empty reply and a value
// that is not a number all come out as none, so the caller need not tell them apart.
std::optional<uint> readScheme(const QString &method)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // The calling thread waits here, for 250 ms at most; the bus's default limit is far longer and
    // would freeze the interface when the portal hangs.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 250);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // toUInt() gives 0 on failure, but 0 is also a scheme the portal can report, so only the flag
    // tells them apart.
    bool ok = false;
    const uint scheme = unwrapped(reply.arguments().first()).toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

bool paletteIsDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, split in the middle. The palettes built in
    // vqPaletteForAppearance() fall on their proper sides: a window of 45 is dark, one of 239
    // light.
    return palette.color(QPalette::Window).lightness() < 128;
}

// Works on its own copy and replaces the alpha the colour had rather than multiplying it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

using ColorRule = std::function<QColor(const QPalette &, bool dark)>;

// The colour is captured by value because the rule outlives this call: it is kept in the static
// table. The same holds for the other rule makers.
ColorRule fixed(QColor color)
{
    return [color](const QPalette &, bool) { return color; };
}
// The palette is read when the rule runs, not when the table is built, so one table serves every
// palette. The group is named outright because a lookup without it would depend on the palette's
// current group.
ColorRule role(QPalette::ColorRole colorRole, QPalette::ColorGroup group = QPalette::Active)
{
    return [colorRole, group](const QPalette &palette, bool) {
        return palette.color(group, colorRole);
    };
}
// Text colour at reduced strength. It follows the palette alone: with the dark palette below,
// where WindowText is 230, label(0.5) ends as "rgba(230, 230, 230, 0.500)".
ColorRule label(double alpha)
{
    return [alpha](const QPalette &palette, bool) {
        return withAlpha(palette.color(QPalette::WindowText), alpha);
    };
}
// Follows the flag alone and ignores the palette: fill(0.2) is white at 20 % when dark and a
// bluish grey at 20 % when light.
ColorRule fill(double alpha)
{
    return [alpha](const QPalette &, bool dark) {
        return withAlpha(dark ? QColor(255, 255, 255) : QColor(120, 120, 128), alpha);
    };
}
// Two fixed colours chosen by the flag: "systemRed" is (255, 59, 48) when light and (255, 69, 58)
// when dark.
ColorRule pair(QColor light, QColor dark)
{
    return [light, dark](const QPalette &, bool isDark) { return isDark ? dark : light; };
}

// Built on the first call and constant afterwards. A new colour needs an entry here and its name
// in colorNames(): a listed name without a rule is logged and left out, and a rule whose name is
// not listed never reaches currentColorsDict().
const QHash<QString, ColorRule> &colorRules()
{
    static const QHash<QString, ColorRule> rules {
        {QStringLiteral("black"), fixed(QColor(0, 0, 0))},
        {QStringLiteral("blue"), fixed(QColor(0, 0, 255))},
        {QStringLiteral("brown"), fixed(QColor(153, 102, 51))},
        {QStringLiteral("clear"), fixed(QColor(0, 0, 0, 0))},
        {QStringLiteral("controlAccent"), role(QPalette::Highlight)},
        {QStringLiteral("controlBackground"), role(QPalette::Base)},
        {QStringLiteral("control"), role(QPalette::Button)},
        {QStringLiteral("controlText"), role(QPalette::ButtonText)},
        {QStringLiteral("cyan"), fixed(QColor(0, 255, 255))},
        {QStringLiteral("darkGray"), fixed(QColor(85, 85, 85))},
        {QStringLiteral("disabledControlText"), role(QPalette::ButtonText, QPalette::Disabled)},
        {QStringLiteral("findHighlight"), fixed(QColor(255, 255, 0))},
        {QStringLiteral("gray"), fixed(QColor(128, 128, 128))},
        {QStringLiteral("green"), fixed(QColor(0, 255, 0))},
        {QStringLiteral("grid"), role(QPalette::Mid)},
        {QStringLiteral("headerText"), role(QPalette::WindowText)},
        {QStringLiteral("highlight"), role(QPalette::Light)},
        {QStringLiteral("keyboardFocusIndicator"), role(QPalette::Highlight)},
        {QStringLiteral("label"), role(QPalette::WindowText)},
        {QStringLiteral("lightGray"), fixed(QColor(170, 170, 170))},
        {QStringLiteral("link"), role(QPalette::Link)},
        {QStringLiteral("magenta"), fixed(QColor(255, 0, 255))},
        {QStringLiteral("orange"), fixed(QColor(255, 128, 0))},
        {QStringLiteral("placeholderText"), role(QPalette::PlaceholderText)},
        {QStringLiteral("purple"), fixed(QColor(128, 0, 128))},
        {QStringLiteral("quaternaryLabel"), label(0.1)},
        {QStringLiteral("quaternarySystemFill"), fill(0.05)},
        {QStringLiteral("quinaryLabel"), label(0.05)},
        {QStringLiteral("quinarySystemFill"), fill(0.03)},
        {QStringLiteral("red"), fixed(QColor(255, 0, 0))},
        {QStringLiteral("secondaryLabel"), label(0.5)},
        {QStringLiteral("secondarySystemFill"), fill(0.16)},
        {QStringLiteral("selectedContentBackground"), role(QPalette::Highlight)},
        {QStringLiteral("selectedControl"), role(QPalette::Highlight)},
        {QStringLiteral("selectedControlText"), role(QPalette::HighlightedText)},
        {QStringLiteral("selectedMenuItemText"), role(QPalette::HighlightedText)},
        {QStringLiteral("selectedTextBackground"), role(QPalette::Highlight)},
        {QStringLiteral("selectedText"), role(QPalette::HighlightedText)},
        {QStringLiteral("separator"), label(0.1)},
        {QStringLiteral("shadow"), role(QPalette::Shadow)},
        {QStringLiteral("systemBlue"), pair(QColor(0, 122, 255), QColor(10, 132, 255))},
        {QStringLiteral("systemBrown"), pair(QColor(162, 132, 94), QColor(172, 142, 104))},
        {QStringLiteral("systemCyan"), pair(QColor(50, 173, 230), QColor(100, 210, 255))},
        {QStringLiteral("systemFill"), fill(0.2)},
        {QStringLiteral("systemGray"), pair(QColor(142, 142, 147), QColor(152, 152, 157))},
        {QStringLiteral("systemGreen"), pair(QColor(40, 205, 65), QColor(50, 215, 75))},
        {QStringLiteral("systemIndigo"), pair(QColor(88, 86, 214), QColor(94, 92, 230))},
        {QStringLiteral("systemMint"), pair(QColor(0, 199, 190), QColor(102, 212, 207))},
        {QStringLiteral("systemOrange"), pair(QColor(255, 149, 0), QColor(255, 159, 10))},
        {QStringLiteral("systemPink"), pair(QColor(255, 45, 85), QColor(255, 55, 95))},
        {QStringLiteral("systemPurple"), pair(QColor(175, 82, 222), QColor(191, 90, 242))},
        {QStringLiteral("systemRed"), pair(QColor(255, 59, 48), QColor(255, 69, 58))},
        {QStringLiteral("systemTeal"), pair(QColor(48, 176, 199), QColor(64, 200, 224))},
        {QStringLiteral("systemYellow"), pair(QColor(255, 204, 0), QColor(255, 214, 10))},
        {QStringLiteral("tertiaryLabel"), label(0.25)},
        {QStringLiteral("tertiarySystemFill"), fill(0.12)},
        {QStringLiteral("textBackground"), role(QPalette::Base)},
        {QStringLiteral("text"), role(QPalette::Text)},
        {QStringLiteral("textInsertionPoint"), role(QPalette::Text)},
        {QStringLiteral("underPageBackground"), role(QPalette::Dark)},
        {QStringLiteral("unemphasizedSelectedContentBackground"),
         role(QPalette::Highlight, QPalette::Inactive)},
        {QStringLiteral("unemphasizedSelectedTextBackground"),
         role(QPalette::Highlight, QPalette::Inactive)},
        {QStringLiteral("unemphasizedSelectedText"),
         role(QPalette::HighlightedText, QPalette::Inactive)},
        {QStringLiteral("white"), fixed(QColor(255, 255, 255))},
        {QStringLiteral("windowBackground"), role(QPalette::Window)},
        {QStringLiteral("windowFrameText"), role(QPalette::WindowText)},
        {QStringLiteral("yellow"), fixed(QColor(255, 255, 0))},
    };
    return rules;
}

} // namespace

// Gives a palette whose window colour agrees with the flag, whatever the application's palette is
// at the moment. The application's palette itself is not changed.
QPalette vqPaletteForAppearance(bool dark)
{
    const QPalette current = QGuiApplication::palette();
    // Preferred where it fits, since it carries the desktop's own accent and text colours.
    if (paletteIsDark(current) == dark)
        return current;
    // Qt derives the remaining roles from these button and window colours, with dark text because
    // the window is light.
    if (!dark)
        return QPalette(QColor(239, 239, 239), QColor(239, 239, 239));
    // A dark palette of the application's own, for desktops whose palette stays light.
    QPalette palette(QColor(60, 60, 60), QColor(45, 45, 45));
    // The constructor has derived every role from the two colours above; the calls from here on
    // replace single roles.
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    // The same blue as the dark "systemBlue". Set without a group, it holds for the inactive group
    // too, so the "unemphasized" selection colours equal the ordinary ones in this palette.
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    // The disabled shades must come after the calls without a group, which write to all groups and
    // would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return palette;
}

// The scheme number as the portal reports it, or none when there is no bus or neither method
// answers. Two calls that both time out add up to about half a second.
std::optional<uint> vqPortalColorScheme()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return std::nullopt;
    // Portals that lack ReadOne answer it with an error, and the older Read then serves them. The
    // test is for an answer, not for its value: a scheme of 0 is returned at once without a second
    // call.
    if (auto scheme = readScheme(QStringLiteral("ReadOne")))
        return scheme;
    return readScheme(QStringLiteral("Read"));
}

// The user's choice in the portal goes before the palette, which may stay light on a dark desktop.
// Needs a QGuiApplication for the last step.
bool vqIsDarkAppearance()
{
    const std::optional<uint> scheme = vqPortalColorScheme();
    // In the portal's numbering 1 prefers dark and 2 prefers light. With 0, no preference, or a
    // number unknown here, the palette decides, just as when no answer came.
    if (scheme && *scheme == 1)
        return true;
    if (scheme && *scheme == 2)
        return false;
    return paletteIsDark(QGuiApplication::palette());
}

QString vqAppearanceMode()
{
    return vqIsDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light");
}

namespace {
// Queued even when the caller is already on that thread, so the work never runs before the caller
// has returned. It needs an existing application object and waits until that thread's event loop
// runs.
void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

// `done` moves into the queued work and lives there until it is called, so whatever it refers to
// must last that long. It is called unchecked and must not be empty. The portal is asked on the
// application's thread, not the caller's.
void vqAppearanceModeAsync(std::function<void(const QString &mode)> done)
{
    onMainThread([done = std::move(done)] { done(vqAppearanceMode()); });
}

void vqIsDarkAppearanceAsync(std::function<void(bool dark)> done)
{
    onMainThread([done = std::move(done)] { done(vqIsDarkAppearance()); });
}

namespace VqSystemColors {

// The names currentColorsDict() works through. Their order does not reach the result, which is a
// hash; it only orders the log lines for names without a colour.
const QStringList &colorNames()
{
    static const QStringList names {QStringLiteral("black"),
                                    QStringLiteral("blue"),
                                    QStringLiteral("brown"),
                                    QStringLiteral("clear"),
                                    QStringLiteral("controlAccent"),
                                    QStringLiteral("controlBackground"),
                                    QStringLiteral("control"),
                                    QStringLiteral("controlText"),
                                    QStringLiteral("cyan"),
                                    QStringLiteral("darkGray"),
                                    QStringLiteral("disabledControlText"),
                                    QStringLiteral("findHighlight"),
                                    QStringLiteral("gray"),
                                    QStringLiteral("green"),
                                    QStringLiteral("grid"),
                                    QStringLiteral("headerText"),
                                    QStringLiteral("highlight"),
                                    QStringLiteral("keyboardFocusIndicator"),
                                    QStringLiteral("label"),
                                    QStringLiteral("lightGray"),
                                    QStringLiteral("link"),
                                    QStringLiteral("magenta"),
                                    QStringLiteral("orange"),
                                    QStringLiteral("placeholderText"),
                                    QStringLiteral("purple"),
                                    QStringLiteral("quaternaryLabel"),
                                    QStringLiteral("quaternarySystemFill"),
                                    QStringLiteral("quinaryLabel"),
                                    QStringLiteral("quinarySystemFill"),
                                    QStringLiteral("red"),
                                    QStringLiteral("secondaryLabel"),
                                    QStringLiteral("secondarySystemFill"),
                                    QStringLiteral("selectedContentBackground"),
                                    QStringLiteral("selectedControl"),
                                    QStringLiteral("selectedControlText"),
                                    QStringLiteral("selectedMenuItemText"),
                                    QStringLiteral("selectedTextBackground"),
                                    QStringLiteral("selectedText"),
                                    QStringLiteral("separator"),
                                    QStringLiteral("shadow"),
                                    QStringLiteral("systemBlue"),
                                    QStringLiteral("systemBrown"),
                                    QStringLiteral("systemCyan"),
                                    QStringLiteral("systemFill"),
                                    QStringLiteral("systemGray"),
                                    QStringLiteral("systemGreen"),
                                    QStringLiteral("systemIndigo"),
                                    QStringLiteral("systemMint"),
                                    QStringLiteral("systemOrange"),
                                    QStringLiteral("systemPink"),
                                    QStringLiteral("systemPurple"),
                                    QStringLiteral("systemRed"),
                                    QStringLiteral("systemTeal"),
                                    QStringLiteral("systemYellow"),
                                    QStringLiteral("tertiaryLabel"),
                                    QStringLiteral("tertiarySystemFill"),
                                    QStringLiteral("textBackground"),
                                    QStringLiteral("text"),
                                    QStringLiteral("textInsertionPoint"),
                                    QStringLiteral("underPageBackground"),
                                    QStringLiteral("unemphasizedSelectedContentBackground"),
                                    QStringLiteral("unemphasizedSelectedTextBackground"),
                                    QStringLiteral("unemphasizedSelectedText"),
                                    QStringLiteral("white"),
                                    QStringLiteral("windowBackground"),
                                    QStringLiteral("windowFrameText"),
                                    QStringLiteral("yellow")};
    return names;
}

// Converts to RGB first, so colours given in another model, such as HSV, come out right as well.
QString cssText(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Rounds to the nearest step, where vqColorKey() truncates: 0.5 * 255 = 127.5 gives 128 here
    // and 127 there. The two texts can therefore differ for the same colour and should not be
    // compared.
    const auto component = [](float value) { return int(std::lround(value * 255)); };
    const int red = component(rgb.redF());
    const int green = component(rgb.greenF());
    const int blue = component(rgb.blueF());
    // Opaque colours take the short form, (255, 128, 0) giving "#ff8000". Others need rgba() to
    // carry their alpha: "clear" becomes "rgba(0, 0, 0, 0.000)".
    if (rgb.alphaF() >= 1.0f)
        return QString::asprintf("#%02x%02x%02x", red, green, blue);
    return QString::asprintf("rgba(%d, %d, %d, %.3f)", red, green, blue, double(rgb.alphaF()));
}

// Depends on its arguments and the constant rules, not on the desktop, so any palette can be
// tried. `dark` must describe `palette`: some rules read only one of them, and a mismatch would
// mix light and dark colours.
QHash<QString, QString> colorsDict(const QStringList &names, const QPalette &palette, bool dark)
{
    QHash<QString, QString> colors;
    for (const QString &name : names) {
        const auto rule = colorRules().constFind(name);
        // A name without a rule gets a default QColor, which is invalid, and so takes the same way
        // out as a rule that yields no colour.
        const QColor color = rule != colorRules().constEnd() ? (*rule)(palette, dark) : QColor();
        // Validity is not a matter of alpha: the fully transparent "clear" is valid and stays in
        // the result.
        if (!color.isValid()) {
            vqLog().info(
                QStringLiteral("VqSystemColors: Could not get color for name '%1'").arg(name));
            continue;
        }
        colors.insert(name, cssText(color));
    }
    return colors;
}

void currentColorsDictAsync(std::function<void(const QHash<QString, QString> &colors)> done)
{
    // The colours are worked out when the queued work runs, so they show the appearance of that
    // moment, not of the call.
    onMainThread([done = std::move(done)] { done(currentColorsDict()); });
}

QHash<QString, QString> currentColorsDict()
{
    // Asked once and used for both palette and rules. A second question would cost another bus
    // call and could get a different answer if the user switches in between.
    const bool dark = vqIsDarkAppearance();
    return colorsDict(colorNames(), vqPaletteForAppearance(dark), dark);
}

} // namespace VqSystemColors
