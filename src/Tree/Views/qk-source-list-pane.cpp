/*
 * Wires a tree refresh to a tree controller and its outline: new content reaches the controller as
 * a model reset, while changed badges only repaint the outline.
 */
#include "Tree/Views/qk-source-list-pane.h"

#include "Tree/Views/qk-outline-view.h"
#include "Tree/Views/qk-tree-controller.h"
#include "Tree/qk-tree-refresh.h"

#include <QVBoxLayout>

QKSourceListPane::QKSourceListPane(std::weak_ptr<QKFolvaraLibrary> library, QWidget *parent)
    : QWidget(parent), m_refresh(new QKTreeRefresh(this)), m_controller(new QKTreeController(this)),
      m_outline(new QKOutlineView(this))
{
    setObjectName(QStringLiteral("sourceList"));
    m_refresh->setLibrary(library);
    m_controller->setLibrary(library);
    // Must precede the first content, because the controller restores selection, expansion and
    // scroll position only through its view.
    m_controller->setTreeView(m_outline);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    connect(m_refresh, &QKTreeRefresh::treeContentChanged, this,
            [this] { m_controller->setContent(m_refresh->treeContent()); });
    connect(m_refresh, &QKTreeRefresh::badgesChanged, this,
            [this] { m_outline->viewport()->update(); });
}

QKSourceListPane::~QKSourceListPane()
{
    // Runs before the QWidget base deletes the children, so the refresh stops while controller and
    // outline still exist.
    m_refresh->stop();
}

void QKSourceListPane::start()
{
    m_refresh->start();
}

void QKSourceListPane::stop()
{
    m_refresh->stop();
}
