#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QPointer>
#include <QWidget>

// A container that shows one view (or a controller's view) at a time and sizes its window's
// content area to it in a short animation, keeping the window's left and top edges. The controller
// does not become a child controller. Main thread only.
class ExtensionView : public QWidget
{
    Q_OBJECT
public:
    explicit ExtensionView(QWidget *parent = nullptr) : QWidget(parent) { }

    VqViewControllerBase *containerViewController() const { return m_controller; }
    void setContainerViewController(VqViewControllerBase *controller);
    QWidget *containerView() const { return m_view; }
    void setContainerView(QWidget *view);

private:
    void show(QWidget *view);

    QPointer<VqViewControllerBase> m_controller;
    QPointer<QWidget> m_view;
};
