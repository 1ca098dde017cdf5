#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

// Hosts the library settings in the window's destination area. Its view shows the library it
// was made with, else its reference controller's, else the current library; with none it is a
// plain empty view. The window keeps one controller while it is open, so the last chosen tab
// is shown again when the user comes back to the settings.
class LibrarySettingsViewController : public VqViewControllerBase
{
    Q_OBJECT

public:
    using VqViewControllerBase::VqViewControllerBase;

protected:
    QWidget *loadView() override;
};
