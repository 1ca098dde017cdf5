/*
 * Builds the split between source list and destination area, and keeps a DestinationViewManager
 * from addObservers() to removeObservers(). The manager works on the destination view made in
 * loadView(), so the view has to be loaded first. Requests to show a node or update the
 * placeholder are passed on to it and do nothing while there is none.
 */
#include "Tree/Views/qk-main-view-controller.h"

#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/main-splitter.h"
#include "Libs/UI/Views/vq-view.h"
#include "Tree/Views/destination-view-manager.h"
#include "Tree/Views/qk-tree-controller.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The source list starts at 220 and can be dragged between 200 and 400.
constexpr int sourceListWidth = 220;
constexpr int sourceListMinimum = 200;
constexpr int sourceListMaximum = 400;
constexpr int destinationMinimum = 400;

} // namespace

QKMainViewController::QKMainViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                           QObject *parent)
    : QKSourceListHost(std::move(library), parent)
{
    didFinishInit();
}

QKMainViewController::~QKMainViewController() = default;

QWidget *QKMainViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("mainContent"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = vqMakeMainSplitter(view);
    QWidget *sourceList = makeSourceListArea(m_splitter);
    sourceList->setMinimumWidth(sourceListMinimum);
    sourceList->setMaximumWidth(sourceListMaximum);
    m_destinationView = new VqView(m_splitter);
    m_destinationView->setObjectName(QStringLiteral("destinationView"));
    vqSetMainContentLeastWidth(m_destinationView, destinationMinimum);
    m_splitter->addWidget(sourceList);
    m_splitter->addWidget(m_destinationView);
    // With factors 0 and 1 the list keeps its width when the window grows, and the destination
    // takes the extra space.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sourceListWidth, 1000});
    layout->addWidget(m_splitter);
    view->installEventFilter(this);
    return view;
}

void QKMainViewController::setupViewVisible()
{
    QKSourceListHost::setupViewVisible();
    // The manager reacts only to later selection changes, so the node already selected is shown
    // here.
    if (m_manager && treeController())
        m_manager->showViewController(treeController()->selectedNode());
}

void QKMainViewController::addObservers()
{
    QKSourceListHost::addObservers();
    if (!library())
        return;
    m_manager = std::make_unique<DestinationViewManager>(m_destinationView, library());
    // The placeholder and settings controller must exist before a followed post can ask for them.
    m_manager->setupManager();
    m_manager->startFollowing(treeController());
}

void QKMainViewController::removeObservers()
{
    QKSourceListHost::removeObservers();
    if (m_manager) {
        m_manager->tearDown();
        // The next addObservers() makes a new manager with new controllers; no list is carried
        // over.
        m_manager.reset();
    }
}

void QKMainViewController::doShowViewControllerFor(const QKTreeObjectPtr &node)
{
    if (m_manager)
        m_manager->showViewController(node);
}

void QKMainViewController::doUpdatePlaceholder()
{
    if (m_manager && treeController())
        m_manager->updatePlaceholder(treeController()->selectedNode());
}
