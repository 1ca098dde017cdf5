#pragma once

#include <optional>

class QKeyEvent;

// Whether caps lock is on: the X11 keyboard indicator where the application runs on X11;
// elsewhere (Wayland, offscreen) only a key event's lock bit tells, so the answer without an
// event is none there. Main thread.
std::optional<bool> vqCapsLockIndicator();
// The lock bit of a key event's native modifiers (LockMask on X11 and Wayland), or none when
// the platform gives no native modifiers.
std::optional<bool> vqCapsLockOfKeyEvent(const QKeyEvent &event);
