#pragma once

#include "Platform/Foundation/app-storage.h"

// The model of the settings panes: each member reads the effective value of its key (the
// fallback given here when the key has no value at all) and stores a new value at once. A
// registered default counts as a value: "VisionLangCorrection" reads false (registered at every
// start) although its fallback is true. Used on the main thread; a pane makes its own.
class VqDefaults
{
public:
    explicit VqDefaults(platform::UserDefaults &defaults = platform::UserDefaults::standard());

    const platform::AppStorage<bool> beta;
    const platform::AppStorage<bool> automaticUpdates;
    const platform::AppStorage<bool> reminderActive;
    const platform::AppStorage<qint64> reminderEndOf;
    const platform::AppStorage<qint64> reminderPeriod;
    const platform::AppStorage<bool> logVerbose;
    const platform::AppStorage<bool> folvaraSyncIgnoreTimeInterval;
    const platform::AppStorage<bool> folvaraSyncIgnoreFileChanges;
    const platform::AppStorage<bool> folvaraSyncIgnoreWindowActive;
    const platform::AppStorage<bool> full;
    const platform::AppStorage<QString> visionLanguage;
    const platform::AppStorage<bool> visionGuessLanguage;
    const platform::AppStorage<bool> visionBestRecognition;
    const platform::AppStorage<bool> visionLanguageCorrection;
    const platform::AppStorage<QString> logFilterExcludeStrings;
    const platform::AppStorage<bool> folvaraWebappUseLocalhost;
    const platform::AppStorage<bool> folvaraReplaceClassic;
    // Both of these are the appearance opt-out switch; changing one changes the other.
    const platform::AppStorage<bool> folvaraReplaceLiquidGlass;
    const platform::AppStorage<bool> folvaraStorageFileWrapper;
    const platform::AppStorage<bool> tempFolderCleanup;
    const platform::AppStorage<bool> observedFoldersEnabled;
    const platform::AppStorage<bool> webserverEnabled;
    const platform::AppStorage<qint64> webserverPort;
    const platform::AppStorage<bool> disableLiquidGlassFinder;
};

// Whether the system's new window appearance is in use; fixed at first use for the life of the
// process.
bool vqLiquidGlassEnabled();
