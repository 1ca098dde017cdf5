/*
 * Tests what happens to the user defaults at application start: values are migrated once to the
 * current layout version, defaults are registered, squeeze presets are loaded and the state is
 * logged. The tests rest on the difference between stored values, which survive a restart, and
 * registered ones, which have to be registered anew at every start. The fixture gives each test
 * its own store file and imitates the next start with restart(). The log hub and the squeeze
 * presets are shared by the process, so they are put back around each test.
 */
#include "Libs/LoggingCommon/log-hub.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Settings/UserDefaults/app-defaults-registrar.h"
#include "Settings/UserDefaults/squeeze-mode-definitions-reader.h"
#include "Settings/UserDefaults/user-defaults-setup.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Settings/UserDefaults/user-defaults-squeeze.h"
#include "Settings/UserDefaults/vq-defaults.h"
#include "support/service-override.h"
#include "support/test-environment.h"

#include <QFile>
#include <QMutex>
#include <gtest/gtest.h>
#include <memory>

using platform::UserDefaults;

namespace {

// Collects log lines so that tests can count and compare them by level. The mutex covers both
// writing and reading the list, as a log handler may be called from several threads.
struct RecordingHandler : VqLogHandler
{
    void log(VqLogLevel level, const char *, const char *, int, const std::optional<QString> &,
             const QString &message, const QVariant &) override
    {
        QMutexLocker locker(&lock);
        lines.append({level, message});
    }
    void flush() override { }

    // Returns a copy taken under the lock, in the order of logging. as_const keeps the loop from
    // detaching the Qt list.
    QStringList messages(VqLogLevel level)
    {
        QMutexLocker locker(&lock);
        QStringList found;
        for (const auto &[lineLevel, message] : std::as_const(lines)) {
            if (lineLevel == level)
                found.append(message);
        }
        return found;
    }

    QMutex lock;
    QList<std::pair<VqLogLevel, QString>> lines;
};

// A store of its own per test, the log recorded, and the process-wide presets restored.
class SetupDefaults : public testing::Test
{
protected:
    // Presets are reset here as well as in TearDown, so the test does not depend on what ran
    // before it in the process.
    void SetUp() override
    {
        m_file = testenv::makeTempFolder(QStringLiteral("setup")) + QStringLiteral("/store.json");
        m_defaults = std::make_unique<UserDefaults>(m_file);
        VqLogHub::shared().addHandler(m_log);
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInPresets());
    }
    void TearDown() override
    {
        // The hub outlives the fixture, so without this the handler would go on receiving the
        // lines of later tests.
        VqLogHub::shared().removeHandler(m_log.get());
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInPresets());
    }

    // The next start: the stored values stay, the registrations are gone. The copy makes the
    // new store read the file itself.
    void restart()
    {
        // Only what synchronize writes reaches the copied file, so it has to come before the old
        // store is dropped. An ASSERT leaves this helper only and does not end the calling test.
        ASSERT_TRUE(m_defaults->synchronize());
        m_defaults.reset();
        const QString next = m_file + QStringLiteral(".next");
        // No file means nothing was stored.
        if (QFile::exists(m_file)) {
            ASSERT_TRUE(QFile::copy(m_file, next));
        }
        // The path changes even when there was no file, and the new store then starts empty. Each
        // further restart appends another suffix, as in store.json.next.next.
        m_file = next;
        m_defaults = std::make_unique<UserDefaults>(m_file);
    }

    UserDefaults &defaults() { return *m_defaults; }

    QString m_file;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<RecordingHandler> m_log = std::make_shared<RecordingHandler>();
};

TEST_F(SetupDefaults, FirstStartStoresTheMigratedValues)
{
    setupDefaults(defaults());
    // Drops the registrations, so from here on a valid object() means that the value was really
    // stored.
    restart();
    EXPECT_EQ(defaults().integer(DefaultsKey::appUserDefaultsVersion), 2);
    EXPECT_EQ(defaults().object(DefaultsKey::sidebarVisible), QVariant(true));
    EXPECT_EQ(defaults().object(DefaultsKey::visionBest), QVariant(true));
    EXPECT_EQ(defaults().object(DefaultsKey::visionLangCorrection), QVariant(false));
    EXPECT_EQ(defaults().object(DefaultsKey::visionLanguage), QVariant(QStringLiteral("en-US")));
    EXPECT_EQ(defaults().object(DefaultsKey::screenshotOrderOut), QVariant(false));
    // Registered, never stored; texts and bytes without a value are not made up.
    EXPECT_FALSE(defaults().object(DefaultsKey::visionGuessLanguage).isValid());
    EXPECT_FALSE(defaults().object(DefaultsKey::squeezeMode).isValid());
    EXPECT_FALSE(defaults().object(DefaultsKey::squeezeModeDefinitions).isValid());
    EXPECT_FALSE(defaults().object(DefaultsKey::limitPageSize).isValid());
}

TEST_F(SetupDefaults, MigrationKeepsTheUsersOwnValues)
{
    // The values differ from the ones a first start stores, true and en-US, so a migration that
    // overwrites them is noticed.
    defaults().set(DefaultsKey::visionBest, false);
    defaults().set(DefaultsKey::visionLanguage, QStringLiteral("de-DE"));
    defaults().set(DefaultsKey::squeezeMode, QStringLiteral("small"));
    // Version 1 is older than the current 2, so the setup does migrate here and raises the number.
    defaults().set(DefaultsKey::appUserDefaultsVersion, 1);
    setupDefaults(defaults());
    restart();
    EXPECT_EQ(defaults().integer(DefaultsKey::appUserDefaultsVersion), 2);
    EXPECT_EQ(defaults().object(DefaultsKey::visionBest), QVariant(false));
    EXPECT_EQ(defaults().string(DefaultsKey::visionLanguage), QStringLiteral("de-DE"));
    EXPECT_EQ(defaults().string(DefaultsKey::squeezeMode), QStringLiteral("small"));
}

TEST_F(SetupDefaults, SecondStartDoesNotMigrateAgain)
{
    setupDefaults(defaults());
    restart();
    // The missing value serves as a marker: the version stays at 2, and only another migration
    // would bring it back into the store.
    defaults().removeObject(DefaultsKey::sidebarVisible);
    setupDefaults(defaults());
    restart();
    // A migration would have stored it again.
    EXPECT_FALSE(defaults().object(DefaultsKey::sidebarVisible).isValid());
    setupDefaults(defaults());
    // Without the migration's registration a plain read of VisionGuessLanguage is false, while
    // the settings model shows its fallback.
    EXPECT_FALSE(defaults().boolValue(DefaultsKey::visionGuessLanguage));
    EXPECT_TRUE(VqDefaults(defaults()).visionGuessLanguage.value());
    // The defaults of every start are registered again.
    EXPECT_TRUE(defaults().boolValue(DefaultsKey::sidebarVisible));
    EXPECT_EQ(defaults().object(DefaultsKey::limitPageSize), QVariant(0LL));
}

TEST_F(SetupDefaults, LaterLayoutVersionIsLeftAlone)
{
    // 5 is above the version 2 that this setup knows, so it must neither lower the number nor
    // migrate.
    defaults().set(DefaultsKey::appUserDefaultsVersion, 5);
    setupDefaults(defaults());
    restart();
    EXPECT_EQ(defaults().integer(DefaultsKey::appUserDefaultsVersion), 5);
    // The version is the only entry after the restart, so the setup stored nothing else.
    EXPECT_EQ(defaults().dictionaryRepresentation(),
              (QVariantMap {{DefaultsKey::appUserDefaultsVersion, 5LL}}));
}

TEST_F(SetupDefaults, DumpListsTheNineKeysTwice)
{
    defaults().set(DefaultsKey::squeezeMode, QStringLiteral("best"));
    setupDefaults(defaults());
    const QStringList info = m_log->messages(VqLogLevel_info);
    // Each dump is one heading and nine keys, so two dumps give 20 lines. The first takes indices
    // 0 to 9 and the second 10 to 19, which puts the same key ten lines further on.
    ASSERT_EQ(info.size(), 20);
    EXPECT_EQ(info.at(0), QStringLiteral("Setup user defaults"));
    // The first dump runs before anything is migrated or registered, so a missing value prints as
    // nil. In the second one LimitPageSize already shows its registered 0.
    EXPECT_EQ(info.at(1), QStringLiteral("  AppUserDefaultsVersion = nil"));
    EXPECT_EQ(info.at(5), QStringLiteral("  SqueezeMode = best"));
    EXPECT_EQ(info.at(10), QStringLiteral("Setup user defaults (after updates)"));
    EXPECT_EQ(info.at(11), QStringLiteral("  AppUserDefaultsVersion = 2"));
    EXPECT_EQ(info.at(12), QStringLiteral("  VisionLanguage = en-US"));
    EXPECT_EQ(info.at(17), QStringLiteral("  LimitPageSize = 0"));
}

TEST_F(SetupDefaults, ValidPresetDefinitionsReplaceTheBuiltIns)
{
    // An entry with all six fields, which the reader accepts. The failing inputs of the next test
    // each break this form in one way or more.
    const QByteArray presets = R"([{"id": "s", "title": "Small", "dpi": 150, "quality": 60,
                                    "colors": "colors", "method": "best"}])";
    defaults().set(DefaultsKey::squeezeModeDefinitions, presets);
    setupDefaults(defaults());
    const auto list = SmartPDFSqueezeMode::presets();
    // One preset remains, so the definitions replace the built-in list and are not added to it.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first()->id(), QStringLiteral("s"));
    EXPECT_EQ(list.first()->dpi(), 150);
    EXPECT_TRUE(m_log->messages(VqLogLevel_warning).isEmpty());
}

TEST_F(SetupDefaults, InvalidPresetDefinitionsWarnOnceAndKeepTheBuiltIns)
{
    // The inputs are text that is no JSON, an object in place of the array, an array with an
    // incomplete entry and a number, and a complete entry whose quality is 0.6 and not a whole
    // number such as 60.
    for (const QByteArray &bad :
         {QByteArray("not json"), QByteArray(R"({"id": "s"})"), QByteArray(R"([{"id": "s"}, 3])"),
          QByteArray(R"([{"id": "s", "title": "S", "dpi": 150, "quality": 0.6,
                                                  "colors": "colors", "method": "best"}])")}) {
        // Warnings are counted for each input, so the lines of the round before have to go first.
        m_log->lines.clear();
        defaults().set(DefaultsKey::squeezeModeDefinitions, bad);
        setupDefaults(defaults());
        // "strong" is a built-in preset, so finding it shows that a failed read left the earlier
        // list in place.
        EXPECT_TRUE(SmartPDFSqueezeMode::preset(QStringLiteral("strong"))) << bad.constData();
        const QStringList warnings = m_log->messages(VqLogLevel_warning);
        ASSERT_EQ(warnings.size(), 1) << bad.constData();
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Squeeze mode read error: ")));
    }
    // A text under the key is no bytes and is not read.
    defaults().set(DefaultsKey::squeezeModeDefinitions, QStringLiteral("[]"));
    setupDefaults(defaults());
    // The three built-in presets remain. Had the empty array in the text been read as definitions,
    // the list would have changed or a warning would have been logged.
    EXPECT_EQ(SmartPDFSqueezeMode::presets().size(), 3);
}

TEST_F(SetupDefaults, WithoutAPresetReaderTheDefinitionsStayUnread)
{
    // Replaces the reader service with none while `none` is in scope, so it has to stay alive
    // until the last check.
    const testsupport::ServiceOverride<SqueezeModeDefinitionsReader> none(
        squeezeModeDefinitionsReader(), nullptr);
    const QByteArray presets = R"([{"id": "s", "title": "Small", "dpi": 150, "quality": 60,
                                    "colors": "colors", "method": "best"}])";
    defaults().set(DefaultsKey::squeezeModeDefinitions, presets);
    setupDefaults(defaults());
    // The same bytes load in an earlier test, so false comes from the missing reader and not from
    // the content.
    EXPECT_FALSE(vqLoadSqueezeModeDefinitions(presets));
    EXPECT_EQ(SmartPDFSqueezeMode::presets().size(), 3);
    // The stored bytes stay as they were and no warning is logged, so a missing reader is not
    // treated as a read error.
    EXPECT_EQ(defaults().data(DefaultsKey::squeezeModeDefinitions), presets);
    EXPECT_TRUE(m_log->messages(VqLogLevel_warning).isEmpty());
}

TEST_F(SetupDefaults, RegistrarRegistersItsDefaultsAndBetaOnlyForBetaBuilds)
{
    AppDefaultsRegistrar::registerDefaults(false, defaults());
    // The whole map is compared, so a default added to or removed from the registrar has to be
    // changed here too. Beta is absent because the first argument is false.
    const QVariantMap expected {
        {DefaultsKey::recoCurrency, true},
        {DefaultsKey::recoPlainNumbers, false},
        {DefaultsKey::recoPages, 3LL},
        {DefaultsKey::showUnconfirmed, false},
        {DefaultsKey::showWindowTitle, true},
        {DefaultsKey::reminderActive, true},
        {DefaultsKey::reminderEndOf, 0LL},
        {DefaultsKey::reminderPeriod, 0LL},
        {DefaultsKey::qkPDFAutoScales, true},
        {DefaultsKey::qkPDFDisplayMode, 1LL},
        {DefaultsKey::pdfAutoScales, true},
        {DefaultsKey::pdfDisplayMode, 1LL},
        {DefaultsKey::exchangeRateServiceUrl, QString()},
        {DefaultsKey::exchangeRateAccessToken, QString()},
        {DefaultsKey::exchangeRateBaseCurrency, QStringLiteral("EUR")},
    };
    // The dictionary includes registered values, which is why it is full here and empty after the
    // restart below: the registrar stores nothing.
    EXPECT_EQ(defaults().dictionaryRepresentation(), expected);
    EXPECT_FALSE(defaults().boolValue(DefaultsKey::beta));
    // A second registration on the same store adds to the first, and beta now reads as true
    // without having been stored.
    AppDefaultsRegistrar::registerDefaults(true, defaults());
    EXPECT_TRUE(defaults().boolValue(DefaultsKey::beta));
    restart();
    EXPECT_TRUE(defaults().dictionaryRepresentation().isEmpty());
}

TEST_F(SetupDefaults, SettingsModelReadsRegisteredValuesAndSharesTheAppearanceKey)
{
    // Nothing is registered or stored yet, so the values read first are the model's own fallbacks.
    const VqDefaults model(defaults());
    EXPECT_TRUE(model.visionLanguageCorrection.value());
    EXPECT_TRUE(model.webserverEnabled.value());
    EXPECT_EQ(model.visionLanguage.value(), QStringLiteral("en-US"));
    EXPECT_EQ(model.logFilterExcludeStrings.value(), QString());
    setupDefaults(defaults());
    // The fallback was true, and the setup stored false. The same model object sees the change, so
    // it reads the store on each access and keeps no copy.
    EXPECT_FALSE(model.visionLanguageCorrection.value());

    EXPECT_FALSE(model.disableLiquidGlassFinder.value());
    // Two properties of the model share one key, so setting this one changes what
    // disableLiquidGlassFinder reads.
    model.folvaraReplaceLiquidGlass.setValue(true);
    EXPECT_TRUE(model.disableLiquidGlassFinder.value());
    EXPECT_FALSE(vqLiquidGlassEnabled());

    // Writing through the model has to end up under the key that other code reads directly from
    // the defaults.
    model.webserverPort.setValue(8080);
    EXPECT_EQ(defaults().integer(DefaultsKey::webserverPort), 8080);
}

} // namespace
