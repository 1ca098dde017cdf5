#pragma once

// Whether Shift was held while the application set itself up: the watched folders then stay
// off for the whole run. Written once by the start-up; any thread reads it.
bool vqIsShiftKeyMode();
void vqSetShiftKeyMode(bool held);
