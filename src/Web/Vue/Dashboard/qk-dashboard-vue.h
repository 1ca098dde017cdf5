#pragma once

#include "Libs/UI/Views/vq-view-controller.h"

#include <QPointer>

class QKDocumentArrayController;

// The dashboard beside the document list, shown while none or several documents are selected.
// It reads the list's content and selection through the array controller, held weakly.
// Main thread only.
class QKDashboardVue : public VqViewController
{
    Q_OBJECT
public:
    explicit QKDashboardVue(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                            QObject *parent = nullptr);

    void setArrayController(QKDocumentArrayController *controller);
    // Stops what observes the list before the dashboard is dropped.
    void performCleanup();

private:
    QPointer<QKDocumentArrayController> m_arrayController;
};
