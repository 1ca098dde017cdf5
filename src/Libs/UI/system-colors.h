#pragma once

#include <QColor>
#include <QHash>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The look of the desktop for the hosted web application: dark or light, and the named
// system colours as CSS texts. The desktop portal's "color-scheme" setting decides dark or
// light; without a portal (or without a preference) the palette's lightness does. Main
// thread.

bool vqIsDarkAppearance();
// "dark" or "light".
QString vqAppearanceMode();
// The same, asked from any thread: the answer is worked out on the main thread and handed
// to `done` there.
void vqAppearanceModeAsync(std::function<void(const QString &mode)> done);
void vqIsDarkAppearanceAsync(std::function<void(bool dark)> done);
// The application's palette when it matches `dark`, else one of its own for that look.
QPalette vqPaletteForAppearance(bool dark);
// The portal's answer: 1 prefers dark, 2 prefers light, 0 no preference; none without a
// portal. Waits at most a quarter of a second.
std::optional<uint> vqPortalColorScheme();

namespace VqSystemColors {
// The 67 colour names the web application asks for, in its order.
const QStringList &colorNames();
// "#rrggbb" for an opaque colour, "rgba(r, g, b, a.aaa)" for a translucent one.
QString cssText(const QColor &color);
// Name → CSS text for the current palette and appearance. A name without a colour is left
// out and logged.
QHash<QString, QString> currentColorsDict();
// The same for `names` in the given palette and appearance.
QHash<QString, QString> colorsDict(const QStringList &names, const QPalette &palette, bool dark);
// currentColorsDict() worked out on the main thread and handed to `done` there.
void currentColorsDictAsync(std::function<void(const QHash<QString, QString> &colors)> done);
} // namespace VqSystemColors
