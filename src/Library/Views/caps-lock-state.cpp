#include "Library/Views/caps-lock-state.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <X11/XKBlib.h>

std::optional<bool> vqCapsLockIndicator()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return (state & 1u) != 0;
}

std::optional<bool> vqCapsLockOfKeyEvent(const QKeyEvent &event)
{
    // Both X11 and the Wayland plug-in hand over the keyboard's modifier state, whose lock bit
    // is the same.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return std::nullopt;
    return (event.nativeModifiers() & LockMask) != 0;
}
