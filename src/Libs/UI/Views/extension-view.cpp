#include "Libs/UI/Views/extension-view.h"

#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QVBoxLayout>

void ExtensionView::setContainerViewController(VqViewControllerBase *controller)
{
    m_controller = controller;
    if (controller)
        show(controller->view());
}

void ExtensionView::setContainerView(QWidget *view)
{
    m_view = view;
    if (view)
        show(view);
}

void ExtensionView::show(QWidget *view)
{
    const QSize wanted = view->size();
    if (QWidget *top = window(); top && top != this) {
        // The content grows or shrinks below a fixed top-left corner.
        const QSize growth = wanted - size();
        top->resize(top->size() + growth);
    }
    if (!layout()) {
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    // The views shown before stay owned here, hidden, so that none leaks and none dangles.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != view) {
            layout()->removeWidget(child);
            child->hide();
        }
    }
    vqLocalizeObject(view);
    view->setParent(this);
    layout()->addWidget(view);
    view->setVisible(true);
}
