#include "Tree/Views/qk-main-view-controller.h"

#include <QWidget>

QKMainViewController::QKMainViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                           QObject *parent)
    : VqViewControllerBase(std::move(library), parent)
{
    didFinishInit();
}

QWidget *QKMainViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("mainContent"));
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Base);
    return view;
}
