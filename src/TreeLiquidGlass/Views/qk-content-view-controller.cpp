/*
 * Builds the destination area and keeps a destination manager for as long as the view is visible.
 * Becoming visible makes the manager, lets it follow the sidebar's tree and shows the node
 * selected there; hiding or destruction tears it down. The tree is looked up through the parent
 * controller at each use, and requests that arrive while there is no manager are dropped.
 */
#include "TreeLiquidGlass/Views/qk-content-view-controller.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/vq-view.h"
#include "Tree/Views/destination-view-manager.h"
#include "Tree/Views/qk-tree-controller.h"
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"

#include <QVBoxLayout>

QKContentViewController::QKContentViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                 QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKContentViewController::~QKContentViewController() = default;

QWidget *QKContentViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("content"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_destinationView = new VqView(view);
    m_destinationView->setObjectName(QStringLiteral("destinationView"));
    layout->addWidget(m_destinationView);
    view->installEventFilter(this);
    return view;
}

QKTreeController *QKContentViewController::sidebarTree() const
{
    // A parent that is absent or of another class makes the cast null, so the result is null too
    // and callers must test it.
    const auto *split = qobject_cast<QKMainSplitViewController *>(parentController());
    QKSidebarViewController *sidebar = split ? split->sidebarViewController() : nullptr;
    return sidebar ? sidebar->treeController() : nullptr;
}

void QKContentViewController::setupViewVisible()
{
    addObservers();
    // The node may have been selected before this manager existed, so it is handed over once here.
    if (m_manager && sidebarTree())
        m_manager->showViewController(sidebarTree()->selectedNode());
}

void QKContentViewController::cleanupViewVisible()
{
    removeObservers();
}

void QKContentViewController::prepareForDestruction()
{
    // Destruction can come while the view is still visible, without the hiding step before it.
    removeObservers();
    vqLog().debug(QStringLiteral("#deinit QKContentViewController"));
    VqViewController::prepareForDestruction();
}

void QKContentViewController::addObservers()
{
    // Without a library the manager stays null, which turns later show and placeholder requests
    // into no-ops.
    if (!library()) {
        vqLog().warning(QStringLiteral("addObservers: Library is nil"));
        return;
    }
    m_manager = std::make_unique<DestinationViewManager>(m_destinationView, library());
    m_manager->setupManager();
    m_manager->startFollowing(sidebarTree());
}

void QKContentViewController::removeObservers()
{
    // The manager is torn down before it is destroyed. The reset makes a second call harmless,
    // since hiding and destruction both come through here.
    if (m_manager) {
        m_manager->tearDown();
        m_manager.reset();
    }
}

void QKContentViewController::doShowViewControllerFor(const QKTreeObjectPtr &node)
{
    if (m_manager)
        m_manager->showViewController(node);
}

void QKContentViewController::doUpdatePlaceholder()
{
    if (m_manager && sidebarTree())
        m_manager->updatePlaceholder(sidebarTree()->selectedNode());
}
