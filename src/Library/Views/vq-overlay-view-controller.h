#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

// The loading view of a library window: a title, a spinner, the loading status's text as it
// changes, and a help link. The window's loading overlay hosts it from the start. Main thread.
class VqOverlayViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    using VqViewControllerBase::VqViewControllerBase;

protected:
    QWidget *loadView() override;
};

// The spinner and the status text that the loading view and the unlocked password view share.
QWidget *vqLoadingStatusView(QWidget *parent);
