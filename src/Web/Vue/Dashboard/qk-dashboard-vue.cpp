#include "Web/Vue/Dashboard/qk-dashboard-vue.h"

#include "Lists/qk-document-array-controller.h"

QKDashboardVue::QKDashboardVue(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

void QKDashboardVue::setArrayController(QKDocumentArrayController *controller)
{
    m_arrayController = controller;
}

void QKDashboardVue::performCleanup()
{
    m_arrayController = nullptr;
}
