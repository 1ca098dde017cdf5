/*
 * Places the sidebar and the content in one splitter and keeps the divider's position in the user
 * defaults. The child controllers are made together with the view, so until then, or without a
 * library, their pointers are null and commands are declined. While shown in a library window, the
 * controller is registered there as a command target and relays a fixed set of commands to the
 * sidebar. Destruction first leaves the window, then releases the children, then runs the base
 * class's part.
 */
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"

#include "Library/Views/qk-folvara-window.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/main-splitter.h"
#include "Platform/Foundation/user-defaults.h"
#include "TreeLiquidGlass/Views/qk-content-view-controller.h"
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Used when no saved divider state can be restored; it has to lie between sidebarMinimum and
// sidebarMaximum.
constexpr int sidebarStartWidth = 240;

// The commands the sidebar answers that the split controller hands on, so they reach the
// sidebar also while the content has the focus.
const QStringList &forwardedCommands()
{
    // handlesCommand() claims nothing outside this list, so a new sidebar command must be added
    // here to be claimed by the split controller.
    static const QStringList commands = {
        QStringLiteral("doUpdateViewMode:"), QStringLiteral("doShowLibrarySettings:"),
        QStringLiteral("doAddSender:"),      QStringLiteral("doAddCategory:"),
        QStringLiteral("doAddTag:"),         QStringLiteral("doToggleArchiveVisibility:"),
    };
    return commands;
}

} // namespace

QKMainSplitViewController::QKMainSplitViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                     QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKMainSplitViewController::~QKMainSplitViewController() = default;

QWidget *QKMainSplitViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("mainSplitContent"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    // An empty widget stands in for the panes. The sidebar, content and splitter pointers stay
    // null, which the checks in the other methods rely on.
    if (!lib) {
        vqLog().error(QStringLiteral("#split viewDidLoad: Library is nil"));
        view->installEventFilter(this);
        return view;
    }
    m_sidebar = new QKSidebarViewController(lib, this);
    m_content = new QKContentViewController(lib, this);
    // The panes find each other through their parent controller: the sidebar asks it for the
    // content, the content asks it for the sidebar's tree.
    addChildController(m_sidebar);
    addChildController(m_content);

    m_splitter = vqMakeMainSplitter(view);
    QWidget *sidebar = m_sidebar->view();
    sidebar->setMinimumWidth(sidebarMinimum);
    sidebar->setMaximumWidth(sidebarMaximum);
    QWidget *content = m_content->view();
    vqSetMainContentLeastWidth(content, contentMinimum);
    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(content);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // Extra width goes to the content: when the window grows by 100, a sidebar of 240 stays at
    // 240.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // A missing state and one that restoreState() rejects both lead to the start sizes. The 1000
    // is no real width, as QSplitter fits the sizes to the space it has.
    const std::optional<QByteArray> saved = platform::UserDefaults::standard().data(autosaveName);
    if (!saved || !m_splitter->restoreState(*saved))
        m_splitter->setSizes({sidebarStartWidth, 1000});
    // The signal comes as the divider moves, so the position is stored right away and not when the
    // window closes.
    connect(m_splitter, &QSplitter::splitterMoved, this, &QKMainSplitViewController::saveDivider);
    layout->addWidget(m_splitter);
    // Last: the filter asks for the view, which exists only once this returns.
    view->installEventFilter(this);
    return view;
}

void QKMainSplitViewController::saveDivider()
{
    if (m_splitter)
        platform::UserDefaults::standard().set(autosaveName, m_splitter->saveState());
}

void QKMainSplitViewController::setupViewVisible()
{
    // A view that is not inside a library window joins nothing. The joined window is remembered so
    // that leaving addresses the same one, even if the view has moved elsewhere by then.
    if (QWidget *window = view()->window(); qobject_cast<QKFolvaraWindow *>(window)) {
        platform::SupplementalTargets::of(window)->addObject(this);
        m_joinedWindow = window;
    }
}

void QKMainSplitViewController::cleanupViewVisible()
{
    // The pointer clears itself when the window is destroyed first, and then there is nothing to
    // leave.
    if (m_joinedWindow)
        platform::SupplementalTargets::of(m_joinedWindow)->removeObject(this);
    m_joinedWindow = nullptr;
}

void QKMainSplitViewController::prepareForDestruction()
{
    // Needed when destruction comes while still visible; after a normal hide the pointer is
    // already null.
    if (m_joinedWindow)
        platform::SupplementalTargets::of(m_joinedWindow)->removeObject(this);
    // The children go first, each through its own clean-up.
    if (m_sidebar)
        m_sidebar->release();
    if (m_content)
        m_content->release();
    vqLog().debug(QStringLiteral("#deinit QKMainSplitViewController"));
    VqViewController::prepareForDestruction();
}

bool QKMainSplitViewController::handlesCommand(const QString &command) const
{
    return m_sidebar && forwardedCommands().contains(command);
}

bool QKMainSplitViewController::validateCommand(const QString &command, QAction *item) const
{
    // Not checked against the forwarded list: the sidebar decides, and without a sidebar the
    // answer is false.
    return m_sidebar && m_sidebar->validateCommand(command, item);
}

void QKMainSplitViewController::performCommand(const QString &command, QObject *sender)
{
    if (m_sidebar)
        m_sidebar->performCommand(command, sender);
}
