#pragma once

#include <functional>

namespace platform {

// The system beep. Every beep of the program goes through here, so that a test can install a
// handler in place of the sound (and hear each one). Main thread.
void beep();

// Replaces the sound by `handler`; none restores the sound.
void setBeepHandler(std::function<void()> handler);

} // namespace platform
