/*
 * Sets up the source list area as the sidebar's view and passes a chosen node across to the
 * content. The route goes up to the split controller and from there to the content's destination
 * manager.
 */
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"

#include "Tree/Views/destination-view-manager.h"
#include "TreeLiquidGlass/Views/qk-content-view-controller.h"
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"

QKSidebarViewController::QKSidebarViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                 QObject *parent)
    : QKSourceListHost(std::move(library), parent)
{
    didFinishInit();
}

QWidget *QKSidebarViewController::loadView()
{
    QWidget *area = makeSourceListArea(nullptr);
    area->setObjectName(QStringLiteral("sidebar"));
    area->installEventFilter(this);
    return area;
}

void QKSidebarViewController::doShowViewControllerFor(const QKTreeObjectPtr &node)
{
    const auto *split = qobject_cast<QKMainSplitViewController *>(parentController());
    QKContentViewController *content = split ? split->contentViewController() : nullptr;
    // The content has a manager only while it is visible. A node that arrives earlier is dropped
    // here, but the content reads the tree's selection itself when it appears.
    if (content && content->manager())
        content->manager()->showViewController(node);
}
