#include "Libs/UI/modifier-keys.h"

#include <QGuiApplication>

namespace {

bool held(Qt::KeyboardModifier modifier)
{
    // The modifiers of the events delivered so far, not a query of the window system: a
    // question asked while no event is handled must not see keys pressed elsewhere.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::keyboardModifiers().testFlag(modifier);
}

} // namespace

bool vqIsShiftKeyDown()
{
    return held(Qt::ShiftModifier);
}

bool vqIsOptionKeyDown()
{
    return held(Qt::AltModifier);
}

bool vqIsCommandKeyDown()
{
    return held(Qt::ControlModifier);
}
