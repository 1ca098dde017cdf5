/*
 * Ties each member of the settings model to its key and its fallback, all on the one UserDefaults
 * object passed in. No setting is decided here beyond those fallbacks, and the appearance answer
 * at the end does not depend on the store at all.
 */
#include "Settings/UserDefaults/vq-defaults.h"

#include "Settings/UserDefaults/user-defaults-shared.h"

// The initialisers follow the declaration order in the class, which is the order C++ uses, so a
// new member goes at the same place in both. Five switches fall back to true: reminderActive,
// visionGuessLanguage, visionBestRecognition, visionLanguageCorrection and webserverEnabled. The
// two members on appearanceOptOut must keep the same fallback, or they would disagree while the
// key has no value.
VqDefaults::VqDefaults(platform::UserDefaults &defaults)
    : beta(DefaultsKey::beta, false, defaults),
      automaticUpdates(DefaultsKey::automaticallyUpdate, false, defaults),
      reminderActive(DefaultsKey::reminderActive, true, defaults),
      reminderEndOf(DefaultsKey::reminderEndOf, 0, defaults),
      reminderPeriod(DefaultsKey::reminderPeriod, 0, defaults),
      logVerbose(DefaultsKey::logVerbose, false, defaults),
      folvaraSyncIgnoreTimeInterval(DefaultsKey::syncIgnoreTimeInterval, false, defaults),
      folvaraSyncIgnoreFileChanges(DefaultsKey::syncIgnoreFileChanges, false, defaults),
      folvaraSyncIgnoreWindowActive(DefaultsKey::syncIgnoreWindowActive, false, defaults),
      full(DefaultsKey::full, false, defaults),
      visionLanguage(DefaultsKey::visionLanguage, QStringLiteral("en-US"), defaults),
      visionGuessLanguage(DefaultsKey::visionGuessLanguage, true, defaults),
      visionBestRecognition(DefaultsKey::visionBest, true, defaults),
      visionLanguageCorrection(DefaultsKey::visionLangCorrection, true, defaults),
      logFilterExcludeStrings(DefaultsKey::logFilterExcludeStrings, QString(), defaults),
      folvaraWebappUseLocalhost(DefaultsKey::webappUseLocalhost, false, defaults),
      folvaraReplaceClassic(DefaultsKey::replaceClassic, false, defaults),
      folvaraReplaceLiquidGlass(DefaultsKey::appearanceOptOut, false, defaults),
      folvaraStorageFileWrapper(DefaultsKey::storageFileWrapper, false, defaults),
      tempFolderCleanup(DefaultsKey::tempFolderCleanup, false, defaults),
      observedFoldersEnabled(DefaultsKey::observedFoldersEnabled, false, defaults),
      webserverEnabled(DefaultsKey::webserverEnabled, true, defaults),
      webserverPort(DefaultsKey::webserverPort, 0, defaults),
      disableLiquidGlassFinder(DefaultsKey::appearanceOptOut, false, defaults)
{ }

bool vqLiquidGlassEnabled()
{
    // The new appearance exists only on the original platform from system version 26 on. This
    // system has none, so the answer is false and the opt-out switch is never consulted.
    static const bool enabled = false;
    // The answer cannot change while the process runs, so a caller may ask once and keep it.
    return enabled;
}
