#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

// The main content of the classic library window: the source list, the document list and the
// detail panes join it with the window-content work. For now it is an empty pane that fills
// the window. Main thread.
class QKMainViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit QKMainViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                  QObject *parent = nullptr);

protected:
    QWidget *loadView() override;
};
