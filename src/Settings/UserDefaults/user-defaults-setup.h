#pragma once

#include "Platform/Foundation/user-defaults.h"

// The start-up set-up of the user defaults, run once on the main thread: logs the state,
// moves an older key layout to version 2 (once: a store already at version 2 or later is left
// alone), registers the defaults of every start, and loads the user's compression presets.
void setupDefaults(platform::UserDefaults &defaults = platform::UserDefaults::standard());
