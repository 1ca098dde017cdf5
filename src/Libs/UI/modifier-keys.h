#pragma once

// Whether Shift, Option (Alt) or Command (Ctrl) is held, as the input event being handled (or
// the last one) tells; false while no input event has come. Main thread only.
bool vqIsShiftKeyDown();
bool vqIsOptionKeyDown();
bool vqIsCommandKeyDown();
