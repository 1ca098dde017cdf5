/*
 * Keeps the plugins, the bridge and the record of changed uids together, independent of any
 * widget. A record notification adds its uids to a set and, after a pause, tells the page that
 * updates are available; takeChanged() then hands the set over. Plugins and observers reach the
 * host through weak pointers, so none of them keeps it alive. Clean-up cuts the bridge and surface
 * first, then stops the sources of new work, and finally empties the sets.
 */
#include "Web/Vue/Base/vue-host.h"

#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/current-library.h"
#include "Settings/UserDefaults/device-id.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Vue/Plugins/webview-plugin-env.h"
#include "Web/Vue/Plugins/webview-plugin-files.h"
#include "Web/Vue/Plugins/webview-plugin-items.h"
#include "Web/Vue/Plugins/webview-plugin-tree.h"

#include <QCoreApplication>

std::shared_ptr<VueHost> VueHost::create(LibraryLookup lookup)
{
    // The constructor is private, which rules out std::make_shared. Shared ownership is required
    // because setupPlugins() relies on weak_from_this().
    return std::shared_ptr<VueHost>(new VueHost(std::move(lookup)));
}

VueHost::VueHost(LibraryLookup lookup)
    : m_lookup(std::move(lookup)), m_rest(std::make_shared<AppRESTHandler>())
{ }

VueHost::~VueHost()
{
    performCleanup();
}

std::shared_ptr<QKFolvaraLibrary> VueHost::library() const
{
    return m_lookup ? m_lookup() : vqCurrentLibrary();
}

void VueHost::setupPlugins()
{
    // This would be empty inside the constructor, so registration is a separate step after
    // create().
    const std::weak_ptr<VueHost> self = weak_from_this();
    m_pm.setupPlugin(std::make_shared<PluginBridge>(self));
    m_pm.setupPlugin(std::make_shared<PluginFiles>(self));
    m_pm.setupPlugin(std::make_shared<PluginEnv>(self));
    m_pm.setupPlugin(std::make_shared<PluginTree>(self));

    m_n.addObserver(NotificationName::vqDidUpdateRecords,
                    platform::NotificationDelivery::onThreadOf(QCoreApplication::instance()),
                    [self](const platform::Notification &notification) {
                        const QVariant object
                            = notification.userInfo.value(NotificationName::objectKey);
                        // Other payload types carry no list of uids and are ignored.
                        if (object.userType() != QMetaType::QStringList
                            && object.userType() != QMetaType::QVariantList)
                            return;
                        const auto host = self.lock();
                        if (!host || host->m_didPerformCleanup)
                            return;
                        const QStringList uids = object.toStringList();
                        vqLog().info(QStringLiteral("#web NeedUpdateContent: ")
                                     + uids.join(QStringLiteral(", ")));
                        host->insertChanged(uids);
                        // Uids are stored at once and just the announcement waits. Changes A, B
                        // and then B, C in one burst leave the set A, B, C and send one
                        // "updatesAvailable".
                        host->m_debounceChanges.debounce([self] {
                            if (const auto later = self.lock(); later && later->bridge())
                                later->bridge()->_emit(QStringLiteral("updatesAvailable"));
                        });
                    });
}

void VueHost::emitReady()
{
    if (!m_bridge)
        return;
    NativeInfo info {QStringLiteral("1"), QStringLiteral("1"), vqDeviceId()};
    m_bridge->_emit(QStringLiteral("ready"), info.toJSONString());
}

void VueHost::insertChanged(const QStringList &uids)
{
    std::lock_guard locker(m_setOfChangedLock);
    for (const QString &uid : uids)
        m_setOfChanged.insert(uid);
}

QSet<QString> VueHost::takeChanged()
{
    std::lock_guard locker(m_setOfChangedLock);
    // A uid inserted from another thread lands either in the returned set or in the fresh one, so
    // none is lost between the two.
    return std::exchange(m_setOfChanged, {});
}

void VueHost::restoreChanged(const QSet<QString> &uids)
{
    std::lock_guard locker(m_setOfChangedLock);
    // Merges instead of assigning: if A was taken and B arrived since, restoring A leaves both.
    m_setOfChanged.unite(uids);
}

void VueHost::notePickedFile(const QUrl &url)
{
    std::lock_guard locker(m_setOfChangedLock);
    // Stored and looked up in the same normalized form, so "/a/../b.pdf" and "/b.pdf" match.
    m_pickedFiles.insert(url.adjusted(QUrl::NormalizePathSegments).toString());
}

bool VueHost::isPickedFile(const QUrl &url) const
{
    std::lock_guard locker(m_setOfChangedLock);
    return m_pickedFiles.contains(url.adjusted(QUrl::NormalizePathSegments).toString());
}

void VueHost::performCleanup()
{
    if (m_didPerformCleanup)
        return;
    m_didPerformCleanup = true;
    vqLog().debug(QStringLiteral("#web performCleanup VueHost"));
    if (m_bridge) {
        // The bridge is shared, and another holder may keep it after the reset; clearing the sink
        // cuts the connection for that holder as well.
        m_bridge->clearSink();
        m_bridge.reset();
    }
    m_surface = nullptr;
    // Observers go before the debouncer is cancelled, so that no notification arms it again.
    m_n.removeObservers();
    m_debounceChanges.cancel();
    m_rest->cancelAllOperations();
    m_pm.cleanupPlugins();
    {
        std::lock_guard locker(m_setOfChangedLock);
        m_setOfChanged.clear();
        m_pickedFiles.clear();
    }
    vqLog().debug(QStringLiteral("#web performCleanup complete"));
}
