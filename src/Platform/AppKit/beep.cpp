/*
 * Plays the application beep unless a handler is installed; both functions reach that handler
 * through one function-local static, empty until setBeepHandler() fills it.
 */
#include "Platform/AppKit/beep.h"

#include <QApplication>

namespace platform {

namespace {
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void beep()
{
    if (const std::function<void()> &handler = beepHandler())
        handler();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

} // namespace platform
