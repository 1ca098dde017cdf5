/*
 * Holds one process-wide atomic flag, so reading threads need no lock.
 */
#include "Libs/Extensions/launch-modifiers.h"

#include <atomic>

namespace {
std::atomic<bool> shiftKeyMode {false};
}

bool vqIsShiftKeyMode()
{
    return shiftKeyMode.load();
}

void vqSetShiftKeyMode(bool held)
{
    shiftKeyMode.store(held);
}
