#include "Lists/Views/qk-document-list-view-controller.h"

#include <QWidget>

QKDocumentListViewController::QKDocumentListViewController(
    std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QKDocumentListViewController::~QKDocumentListViewController() = default;

void QKDocumentListViewController::setNode(const QKTreeObjectPtr &node)
{
    m_node = node;
}

void QKDocumentListViewController::performDeinit()
{
    if (m_deinitDone)
        return;
    m_deinitDone = true;
    invalidate();
}

QWidget *QKDocumentListViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("documentList"));
    view->installEventFilter(this);
    return view;
}
