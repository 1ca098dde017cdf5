/*
 * Brings the stored settings up to date at start-up: an old store is migrated, the defaults are
 * registered, and any stored compression presets go to the squeeze loader. The two dumps bracket
 * the changes, so the log shows the state before and after them.
 */
#include "Settings/UserDefaults/user-defaults-setup.h"

#include "Libs/LoggingCommon/logger.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Settings/UserDefaults/user-defaults-squeeze.h"

namespace {

constexpr qint64 currentLayoutVersion = 2;

// Version 2 keeps the recognition and sidebar settings as explicit values of the user, so that
// later changes of the registered defaults do not change what the user had.
void migrateToVersion2(platform::UserDefaults &defaults)
{
    defaults.set(DefaultsKey::appUserDefaultsVersion, currentLayoutVersion);
    defaults.registerDefaults({
        {DefaultsKey::sidebarVisible, true},
        {DefaultsKey::visionGuessLanguage, true},
        {DefaultsKey::visionBest, true},
        {DefaultsKey::visionLangCorrection, false},
        {DefaultsKey::visionLanguage, QStringLiteral("en-US")},
    });
    // Reading the effective value and storing it turns a registered default into a value of the
    // user: with no SidebarVisible stored, the true registered just above is written. The
    // registration must therefore come first.
    for (const QString &key : {DefaultsKey::sidebarVisible, DefaultsKey::visionBest,
                               DefaultsKey::visionLangCorrection, DefaultsKey::screenshotOrderOut})
        defaults.set(key, defaults.boolValue(key));
    // A text key that has no value is skipped and stays unset.
    for (const QString &key : {DefaultsKey::visionLanguage, DefaultsKey::squeezeMode}) {
        if (const auto text = defaults.string(key))
            defaults.set(key, *text);
    }
    if (const auto bytes = defaults.data(DefaultsKey::squeezeModeDefinitions))
        defaults.set(DefaultsKey::squeezeModeDefinitions, *bytes);
}

} // namespace

void setupDefaults(platform::UserDefaults &defaults)
{
    vqLog().info(QStringLiteral("Setup user defaults"));
    dump(defaults);

    // A stored 1 migrates, a stored 2 or 3 does not. The migration stores 2, so the next start
    // skips it.
    if (defaults.integer(DefaultsKey::appUserDefaultsVersion) < currentLayoutVersion)
        migrateToVersion2(defaults);

    defaults.registerDefaults({
        {DefaultsKey::sidebarVisible, true},
        {DefaultsKey::visionBest, true},
        {DefaultsKey::visionLangCorrection, false},
        {DefaultsKey::limitPageSize, 0},
    });
    defaults.synchronize();

    vqLog().info(QStringLiteral("Setup user defaults (after updates)"));
    dump(defaults);

    // The answer is dropped on purpose of flow: a decoding failure is logged by the loader, and
    // start-up goes on with the presets it had.
    if (const auto bytes = defaults.data(DefaultsKey::squeezeModeDefinitions))
        vqLoadSqueezeModeDefinitions(*bytes);
}
