#pragma once

#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Webview/vq-plugin.h"

#include <QHash>
#include <memory>
#include <optional>

class VqAppearanceObserver;
class VueHost;

// The page's view of its environment: "GET_/env" answers it compactly, "updateEnv" carries it
// pretty-printed once at set-up and again whenever the desktop turns dark or light.
class PluginEnv : public VqPlugin<VueHost>
{
public:
    explicit PluginEnv(std::weak_ptr<VueHost> context);
    ~PluginEnv() override;

    void setupPlugin() override;
    void cleanupPlugin() override;

    // `dark` and `colors`, when given, are what the appearance observer measured; otherwise
    // they are read now. Main thread.
    BridgeEnvResponse makeEnvResponse(std::optional<bool> dark = std::nullopt,
                                      const std::optional<QHash<QString, QString>> &colors
                                      = std::nullopt) const;
    static bool uses24HourClock();
    void appearanceChanged(bool isDark, const QHash<QString, QString> &colors);

private:
    std::unique_ptr<VqAppearanceObserver> m_appearanceObserver;
};
