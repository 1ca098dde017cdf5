/*
 * Swaps the widget shown inside a container and resizes the surrounding window by the difference
 * in size. Both setters remember what they were given and pass a non-null view to show(), which
 * starts the window animation, hides the earlier children and puts the new view into a margin-free
 * layout.
 */
#include "Libs/UI/Views/extension-view.h"

#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
    // Read before the view joins the layout, which then gives it the container's size.
    const QSize wanted = view->size();
    // Only the size difference goes to the window: 600 x 400 around a 300 x 200 container becomes
    // 650 x 460 for a 350 x 260 view.
    if (QWidget *top = window(); top && top != this) {
        // The content grows or shrinks below a fixed top-left corner, in a short animation.
        const QSize target = top->size() + (wanted - size());
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(top->size());
        animation->setEndValue(target);
        animation->setDuration(150);
        // The guarded pointer turns a late animation step into a no-op once the window is gone.
        QPointer<QWidget> window(top);
        connect(animation, &QVariantAnimation::valueChanged, this, [window](const QVariant &value) {
            if (window)
                window->resize(value.toSize());
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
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
