/*
 * Gathers the user's locale, currency, number and date conventions and appearance into one
 * BridgeEnvResponse for the page. setupPlugin connects the two ways out: a REST route that answers
 * on request, and the bridge event, sent once at set-up and again from appearanceChanged when the
 * observer reports a change. Both ways build their answer with makeEnvResponse, so the page gets
 * the same fields by either. The observer lives from setupPlugin to cleanupPlugin and is the only
 * state kept here; the other values are read afresh for each answer.
 */
#include "Web/Vue/Plugins/webview-plugin-env.h"

#include "Database/Schema/settings-schema.h"
#include "Database/Sync/sync-engine.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/appearance-observer.h"
#include "Libs/UI/system-colors.h"
#include "Platform/Foundation/date-format.h"
#include "Platform/Foundation/number-format.h"
#include "Settings/UserDefaults/device-id.h"
#include "Web/Vue/Base/vue-host.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

PluginEnv::PluginEnv(std::weak_ptr<VueHost> context)
    : VqPlugin(std::move(context), QStringLiteral("PluginEnv"))
{ }

// Defaulted here and not in the header, where VqAppearanceObserver is only forward-declared:
// std::unique_ptr needs the complete type to delete it.
PluginEnv::~PluginEnv() = default;

void PluginEnv::setupPlugin()
{
    const std::shared_ptr<VueHost> host = context();
    if (!host)
        return;
    PluginEnv *self = this;
    // The callback holds a plain pointer to the plugin. It relies on the plugin owning the
    // observer, which therefore ends no later than the plugin does.
    m_appearanceObserver = std::make_unique<VqAppearanceObserver>(
        [self](bool dark, const QHash<QString, QString> &colors) {
            self->appearanceChanged(dark, colors);
        });

    // The route outlives this call, so it keeps only a weak pointer; a shared one would hold the
    // host alive for as long as the route is stored.
    const std::weak_ptr<VueHost> weakHost = host;
    host->rest()->setRoute(
        QStringLiteral("GET_/env"), [weakHost](const std::shared_ptr<AppRESTOperation> &operation) {
            // The response has to be built on the main thread, so the work is queued to the
            // application object's thread. The handler returns at once, and the captured shared
            // pointer keeps the operation alive until the answer is given.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weakHost, operation] {
                    const auto later = weakHost.lock();
                    const std::shared_ptr<PluginEnv> plugin
                        = later ? later->pluginOfType<PluginEnv>() : nullptr;
                    // The host or the plugin may have gone while the call waited in the queue. The
                    // request is still answered, so the page is not left waiting.
                    if (!plugin) {
                        operation->responseError(QStringLiteral("Failed to encode env"), 404);
                        return;
                    }
                    operation->responseData(plugin->makeEnvResponse().toCompactJSON());
                },
                Qt::QueuedConnection);
        });

    if (WebViewBridge *bridge = host->bridge())
        bridge->_emit(QStringLiteral("updateEnv"), makeEnvResponse().toJSONString());
}

void PluginEnv::cleanupPlugin()
{
    // The observer goes first, so that no appearance change reaches the plugin while the base
    // class cleans up.
    m_appearanceObserver.reset();
    VqPlugin::cleanupPlugin();
}

bool PluginEnv::uses24HourClock()
{
    // Only whether the short time format writes a day-period marker matters.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm AP" has a marker and gives false, while "HH:mm" has none and gives
    // true.
    return !format.contains(QLatin1String("AP"), Qt::CaseInsensitive)
        && !format.contains(QLatin1Char('a'));
}

BridgeEnvResponse
PluginEnv::makeEnvResponse(std::optional<bool> dark,
                           const std::optional<QHash<QString, QString>> &colors) const
{
    const QLocale locale;
    const std::shared_ptr<VueHost> host = context();
    // The current library stands in only when the host is gone. A living host without a library
    // yields none, and the fields that depend on it take their fallbacks.
    const std::shared_ptr<QKFolvaraLibrary> library
        = host ? host->library() : QKFolvaraLibrary::currentLibrary();

    BridgeEnvResponse env;
    env.did = vqDeviceId();
    if (library) {
        if (const std::shared_ptr<VqSyncEngine> sync = library->sync())
            env.cid = sync->config().localClientId;
    }
    std::optional<QString> currency;
    if (library) {
        if (const std::shared_ptr<SettingsSchema> settings = library->settingsShare())
            currency = settings->sCurrency();
    }
    // The library's own setting wins, then the locale's ISO code, then USD when the locale has no
    // code.
    if (!currency) {
        const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
        currency = code.isEmpty() ? QStringLiteral("USD") : code;
    }
    env.currencyCode = *currency;
    env.locale = locale.name();
    const QString language = QLocale::languageToCode(locale.language());
    // The C locale stands for no real language, so it is treated like a missing code and becomes
    // "en".
    env.language
        = language.isEmpty() || locale.language() == QLocale::C ? QStringLiteral("en") : language;
    const QString region = QLocale::territoryToCode(locale.territory());
    env.region = region.isEmpty() || locale.territory() == QLocale::AnyTerritory
        ? QStringLiteral("US")
        : region;
    const platform::NumberMarks marks = platform::numberMarks();
    env.decimalSeparator = marks.decimal;
    env.groupingSeparator = marks.grouping;
    env.minusSign = marks.minus;
    env.shortDatePattern = platform::shortStylePattern(false);
    env.dateTimePattern = platform::shortStylePattern(true);
    const QString icuLocale = platform::currentLocaleName();
    env.monthSymbols = platform::monthSymbols(icuLocale);
    env.shortMonthSymbols = platform::shortMonthSymbols(icuLocale);
    env.amPmSymbols = platform::amPmSymbols(icuLocale);
    // Qt counts Monday as 1 and Sunday as 7; the page counts Sunday as 1.
    env.firstDayOfWeek = int(locale.firstDayOfWeek()) % 7 + 1;
    env.uses24HourClock = uses24HourClock();
    env.appearanceIsLiquidGlass = false;
    // The mode is settled before the colours because the palette depends on it: a caller that
    // gives only `dark` gets the colours of that mode, not of the current one.
    const bool isDark = dark ? *dark : vqIsDarkAppearance();
    env.appearanceMode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
    env.systemColors = colors ? *colors
                              : VqSystemColors::colorsDict(VqSystemColors::colorNames(),
                                                           vqPaletteForAppearance(isDark), isDark);
    return env;
}

void PluginEnv::appearanceChanged(bool isDark, const QHash<QString, QString> &colors)
{
    vqLog().info(QStringLiteral("#web Appearance changed to ")
                 + (isDark ? QStringLiteral("dark") : QStringLiteral("light")));
    const std::shared_ptr<VueHost> host = context();
    if (!host || !host->bridge())
        return;
    // The observer's values are passed on instead of being read again, so the mode and colours
    // sent are the ones it reported together.
    host->bridge()->_emit(QStringLiteral("updateEnv"),
                          makeEnvResponse(isDark, colors).toJSONString());
}
