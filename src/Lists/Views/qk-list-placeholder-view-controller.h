#pragma once

#include "Libs/UI/Views/vq-view-controller.h"

// The empty state beside a list that lists nothing. Main thread only.
class QKListPlaceholderViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKListPlaceholderViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                             QObject *parent = nullptr);

protected:
    QWidget *loadView() override;
};
