#pragma once

#include "Libs/UI/Views/vq-view-controller.h"
#include "Platform/AppKit/command-router.h"
#include "TreeLiquidGlass/Views/qk-content-view-controller.h"
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"

#include <QPointer>
#include <QSplitter>

// The split layout of a library window: the sidebar (source list) and the content (the
// destination area) side by side. The sidebar keeps 200 to 400 points and never collapses,
// the content at least 400; the divider is remembered under "QKMainViewController" for the
// next window. While visible it joins the window's supplemental targets and hands the
// sidebar's menu commands on, so they reach it from either pane. Main thread.
class QKMainSplitViewController : public VqViewController, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit QKMainSplitViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                       QObject *parent = nullptr);
    ~QKMainSplitViewController() override;

    QKSidebarViewController *sidebarViewController() const { return m_sidebar; }
    QKContentViewController *contentViewController() const { return m_content; }
    QSplitter *splitView() const { return m_splitter; }

    static inline const QString autosaveName = QStringLiteral("QKMainViewController");
    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarMaximum = 400;
    static constexpr int contentMinimum = 400;

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void prepareForDestruction() override;

private:
    void saveDivider();

    QPointer<QKSidebarViewController> m_sidebar;
    QPointer<QKContentViewController> m_content;
    QPointer<QSplitter> m_splitter;
    QPointer<QWidget> m_joinedWindow;
};
