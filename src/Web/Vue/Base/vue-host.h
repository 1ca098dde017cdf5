#pragma once

#include "Libs/Extensions/debouncer.h"
#include "Libs/Extensions/notification-observer.h"
#include "Web/Webview/app-rest-handler.h"
#include "Web/Webview/vq-plugin-manager.h"
#include "Web/Webview/webview-bridge.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QKFolvaraLibrary;

// What the hosting view offers its plugins: panels as sheets on its window, and the keyboard.
// A view without a window says so, and the routes that need a panel answer 404. Main thread.
class VueHostSurface
{
public:
    using Chosen = std::function<void(const std::optional<QUrl> &url)>;
    virtual ~VueHostSurface() = default;
    virtual bool canShowPanels() const = 0;
    virtual void showSavePanel(const QString &proposedName, Chosen done) = 0;
    // `contentTypes` are type identifiers; none leaves every type allowed.
    virtual void showOpenPanel(const std::optional<QStringList> &contentTypes, Chosen done) = 0;
    virtual bool isOptionKeyDown() const = 0;
};

// The headless part of every web-app view: the plugins and their registry, the REST handler,
// the bridge, the set of record uids changed since the page last asked, and the clean-up that
// runs once. The view controller owns it and hands it its bridge and surface; plugins hold it
// weakly.
//
// Main thread, except the change set (guarded by its own lock, taken by "GET_/updates" from
// the REST queue) and the REST handler's routes.
class VueHost : public std::enable_shared_from_this<VueHost>
{
public:
    using LibraryLookup = std::function<std::shared_ptr<QKFolvaraLibrary>()>;

    // Without a lookup the current library is the host's.
    static std::shared_ptr<VueHost> create(LibraryLookup lookup = {});
    ~VueHost();
    VueHost(const VueHost &) = delete;
    VueHost &operator=(const VueHost &) = delete;

    std::shared_ptr<QKFolvaraLibrary> library() const;
    VqPluginManager &pm() { return m_pm; }
    const std::shared_ptr<AppRESTHandler> &rest() const { return m_rest; }
    WebViewBridge *bridge() const { return m_bridge.get(); }
    void setBridge(std::shared_ptr<WebViewBridge> bridge) { m_bridge = std::move(bridge); }
    VueHostSurface *surface() const { return m_surface; }
    void setSurface(VueHostSurface *surface) { m_surface = surface; }

    // The registered plugin of type P, or none.
    template<class P>
    std::shared_ptr<P> pluginOfType() const
    {
        for (const auto &plugin : m_pm.plugins()) {
            if (auto typed = std::dynamic_pointer_cast<P>(plugin))
                return typed;
        }
        return nullptr;
    }

    // The four standard plugins, in order, and the observer of changed records.
    void setupPlugins();
    // The view became visible: "ready" with the native information.
    void emitReady();

    void insertChanged(const QStringList &uids);
    // The change set, emptied in the same hold of its lock.
    QSet<QString> takeChanged();
    void restoreChanged(const QSet<QString> &uids);

    // Files the user picked in this view's open panel: the only local files the page may read.
    void notePickedFile(const QUrl &url);
    bool isPickedFile(const QUrl &url) const;

    // Runs once; later calls do nothing.
    void performCleanup();
    bool didPerformCleanup() const { return m_didPerformCleanup; }

private:
    explicit VueHost(LibraryLookup lookup);

    LibraryLookup m_lookup;
    VqPluginManager m_pm;
    std::shared_ptr<AppRESTHandler> m_rest;
    VqNotificationObserver m_n {QStringLiteral("vue-view")};
    std::shared_ptr<WebViewBridge> m_bridge;
    VueHostSurface *m_surface = nullptr;
    mutable std::mutex m_setOfChangedLock;
    QSet<QString> m_setOfChanged; // guarded by m_setOfChangedLock
    QSet<QString> m_pickedFiles; // guarded by m_setOfChangedLock
    VqDebouncer m_debounceChanges {0.1};
    bool m_didPerformCleanup = false;
};
