/*
 * Keeps a host's plugins and runs their set-up and clean-up; the destructor cleans up whatever is
 * still registered.
 */
#include "Web/Webview/vq-plugin-manager.h"

#include "Libs/LoggingCommon/logger.h"

VqPluginManager::~VqPluginManager()
{
    vqLog().debug(QStringLiteral("#deinit VqPluginManager"));
    cleanupPlugins();
}

bool VqPluginManager::setupPlugin(std::shared_ptr<VqPluginProtocol> plugin)
{
    for (const auto &registered : m_plugins) {
        if (registered->name() == plugin->name()) {
            vqLog().warning(QStringLiteral("Plugin ") + plugin->name()
                            + QStringLiteral(" is already registered."));
            return false;
        }
    }
    // Listed before its set-up runs, so cleanupPlugins() reaches the plugin even if setupPlugin()
    // throws.
    m_plugins.push_back(plugin);
    plugin->setupPlugin();
    return true;
}

void VqPluginManager::cleanupPlugins()
{
    for (const auto &plugin : m_plugins)
        plugin->cleanupPlugin();
    // Emptied so that a later call, such as the destructor's, cleans up nothing twice.
    m_plugins.clear();
}
