#pragma once

#include "Library/Views/qk-folvara-window-controller.h"
#include "Web/Vue/App/Views/vue-view-controller.h"

#include <QPointer>

// The library window of the web-app layout ("ReplaceClassic"): the classic window's frame
// and closing rules, with the web application as its content. The waiting view stays until its
// own library has finished its first sync (another library's sync changes nothing); then the
// web app is installed, once.
class VueAppWindowController : public QKFolvaraWindowController
{
    Q_OBJECT
public:
    explicit VueAppWindowController(std::shared_ptr<QKFolvaraLibrary> library);
    ~VueAppWindowController() override;

    VueViewController *vueViewController() const { return m_vueViewController; }
    void loadMainViewController(const std::shared_ptr<QKFolvaraLibrary> &library) override;
    void finishLoading() override;
    void prepareClose() override;

private:
    void installContent();

    QPointer<VueViewController> m_vueViewController;
    VqNotificationObserver m_n {QStringLiteral("vue-window")};
};
