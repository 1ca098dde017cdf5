#pragma once

#include "Web/Vue/Base/vue-host.h"
#include "Web/Webview/Views/web-view-controller.h"

#include <memory>

// The base of every web-app view: the web view of WebViewController plus the host of the
// plugins (VueHost), whose panels it shows as sheets on its window. Each appearance sends
// "ready". performCleanup() takes everything down once; the owner calls it when it removes the
// view for good, release runs it otherwise. Main thread only.
class VueBaseViewController : public WebViewController, public VueHostSurface
{
    Q_OBJECT
public:
    explicit VueBaseViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                   QObject *parent = nullptr);
    ~VueBaseViewController() override;

    const std::shared_ptr<VueHost> &host() const { return m_host; }
    std::optional<QUrl> startURL() const override;

    Q_INVOKABLE virtual void performCleanup();
    bool didPerformCleanup() const { return m_didPerformCleanup; }

    bool canShowPanels() const override;
    void showSavePanel(const QString &proposedName, Chosen done) override;
    void showOpenPanel(const std::optional<QStringList> &contentTypes, Chosen done) override;
    bool isOptionKeyDown() const override;

protected:
    void setupWebView() override;
    void setupViewVisible() override;
    void prepareForDestruction() override;

private:
    std::shared_ptr<VueHost> m_host;
    bool m_didPerformCleanup = false;
};
