#pragma once

#include "Platform/Foundation/user-defaults.h"

// Registers the application's default values; called once at start-up before the first
// window opens.
class AppDefaultsRegistrar
{
public:
    // isBeta is the build's beta state at start-up (vqIsBeta()); only then is "Beta"
    // registered as true. Synchronises the store afterwards.
    static void registerDefaults(bool isBeta,
                                 platform::UserDefaults &defaults
                                 = platform::UserDefaults::standard());
};
