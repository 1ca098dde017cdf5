#pragma once

#include "Web/Webview/vq-plugin.h"

#include <memory>
#include <vector>

// The plugins of one host in the order they were registered; a second plugin of a name is
// refused with a warning. Main thread.
class VqPluginManager
{
public:
    VqPluginManager() = default;
    ~VqPluginManager();
    VqPluginManager(const VqPluginManager &) = delete;
    VqPluginManager &operator=(const VqPluginManager &) = delete;

    // Registers the plugin and sets it up; false (and a warning) for a name already there.
    bool setupPlugin(std::shared_ptr<VqPluginProtocol> plugin);
    // Detaches every plugin from its context, in registration order, and empties the list.
    void cleanupPlugins();
    const std::vector<std::shared_ptr<VqPluginProtocol>> &plugins() const { return m_plugins; }

private:
    std::vector<std::shared_ptr<VqPluginProtocol>> m_plugins;
};
