/*
 * Stacks the views of a list of controllers from top to bottom in a scrolling column. VqListedView
 * holds the controllers and keeps their represented object in step with its own controller's,
 * while VqListedBackgroundView places their views and sets its own height to the sum. A refresh
 * has to go in order: read the scroll position, remove, add, layoutColumn, restore the position.
 * Afterwards event filters on the rows and on the viewport restack the column when a height or the
 * visible width changes.
 */
#include "SidebarRight/Views/vq-listed-view.h"

#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QChildEvent>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The height a child asks for at the column's width.
int wantedHeight(const QWidget *child, int width)
{
    // A child of fixed height gets just that, whatever its layout would ask for.
    if (child->minimumHeight() == child->maximumHeight())
        return child->minimumHeight();
    if (const QLayout *layout = child->layout()) {
        // Wrapped text needs more height in a narrower column, so such layouts are asked for the
        // height at this very width.
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return layout->totalSizeHint().height();
    }
    return child->height();
}

// The widgets of `root` that take the focus by Tab, in the order they were made.
QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> stops;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // Popovers are windows of their own with a focus chain of their own.
        if (widget->window() != root->window())
            continue;
        // The policy is a set of bits: StrongFocus contains TabFocus and passes, ClickFocus
        // doesn't. A widget with a focus proxy hands the focus on and is no stop of its own.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
            stops.append(widget);
    }
    return stops;
}

} // namespace

VqListedBackgroundView::VqListedBackgroundView(QWidget *parent) : QWidget(parent) { }

void VqListedBackgroundView::packVertically()
{
    // setGeometry below resizes children, which comes back here through eventFilter. The flag
    // drops those nested calls.
    if (m_packing)
        return;
    m_packing = true;
    int y = 0;
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // isHidden() is true only for a child that is itself hidden, so the rows are stacked even
        // while the whole panel is out of sight. Hidden rows leave no gap.
        if (!child || child->isWindow() || child->isHidden())
            continue;
        child->setGeometry(0, y, width(), wantedHeight(child, width()));
        // The height is read back because the child's minimum or maximum may have overruled the
        // wanted one. Rows of 30 and 50 end up at 0 and 30, and the column becomes 80 high.
        y += child->height();
    }
    if (y != height())
        resize(width(), y);
    m_packing = false;
}

bool VqListedBackgroundView::eventFilter(QObject *watched, QEvent *event)
{
    // A child that lays itself out anew or takes another height is stacked again at once.
    if (watched->parent() == this
        && (event->type() == QEvent::LayoutRequest
            || (event->type() == QEvent::Resize
                && static_cast<QResizeEvent *>(event)->oldSize().height()
                    != static_cast<QResizeEvent *>(event)->size().height())))
        packVertically();
    return QWidget::eventFilter(watched, event);
}

void VqListedBackgroundView::childEvent(QChildEvent *event)
{
    // Rows are watched from the moment they join until they leave, so a view that was taken out no
    // longer restacks the column.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    else if (event->removed())
        event->child()->removeEventFilter(this);
    QWidget::childEvent(event);
}

VqListedView::VqListedView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("listedScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column sets its own size; the scroll area must not stretch or shrink it.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->viewport()->installEventFilter(this);
    layout->addWidget(m_scrollView);
    // Made without a parent: until layoutColumn gives it to the scroll area, this view has to
    // delete it.
    m_documentView = new VqListedBackgroundView;
    m_documentView->setObjectName(QStringLiteral("listedColumn"));
    m_documentView->resize(0, 0);
}

VqListedView::~VqListedView()
{
    removeAllViewControllers();
    // Removing the controllers has taken the column out of the scroll area, which therefore won't
    // delete it any more.
    if (m_scrollView && m_scrollView->widget() != m_documentView)
        delete m_documentView.data();
}

void VqListedView::setViewControllers(const QList<VqViewControllerBase *> &controllers)
{
    const QPoint origin = visibleOrigin();
    removeAllViewControllers();
    addViewControllers(controllers);
    layoutColumn();
    restoreScrollPosition(origin);
}

QPoint VqListedView::visibleOrigin() const
{
    if (!m_scrollView)
        return {};
    return {m_scrollView->horizontalScrollBar()->value(),
            m_scrollView->verticalScrollBar()->value()};
}

void VqListedView::removeAllViewControllers()
{
    // deleteLater leaves the controllers alive for a while, so their bindings are cut first;
    // otherwise a new represented object could still reach a removed row.
    for (const QMetaObject::Connection &binding : std::as_const(m_bindings))
        QObject::disconnect(binding);
    m_bindings.clear();
    // The list is emptied before the controllers are touched, so a call back into this view while
    // they are taken down doesn't meet them.
    const QList<VqViewControllerBase *> removed = std::exchange(m_viewControllers, {});
    for (VqViewControllerBase *child : removed) {
        child->setRepresentedObject(QVariant());
        if (child->isViewLoaded()) {
            child->view()->hide();
            // The view leaves the column before the loop below, which deletes the direct children
            // that remain and would otherwise delete it under its controller.
            child->view()->setParent(nullptr);
        }
        child->deleteLater();
    }
    if (!m_documentView)
        return;
    // The empty column stays out of the scroll area until layoutColumn puts it back.
    if (m_scrollView && m_scrollView->widget() == m_documentView)
        m_scrollView->takeWidget();
    for (QWidget *rest : m_documentView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete rest;
    if (m_scrollView)
        m_documentView->resize(m_scrollView->viewport()->width(), m_documentView->height());
}

void VqListedView::addViewControllers(const QList<VqViewControllerBase *> &controllers)
{
    if (!m_scrollView || controllers.isEmpty())
        return;
    const int width = m_scrollView->viewport()->width();
    for (VqViewControllerBase *child : controllers) {
        m_viewControllers.append(child);
        if (m_viewController) {
            // The signal tells only of later changes, so the present object is handed over once by
            // hand.
            child->setRepresentedObject(m_viewController->representedObject());
            QPointer<VqViewControllerBase> owner = m_viewController;
            m_bindings.append(connect(
                owner, &VqViewControllerBase::representedObjectChanged, child,
                [owner, child] { child->setRepresentedObject(owner->representedObject()); }));
        }
        QWidget *view = child->view();
        view->resize(width, view->height());
        if (m_documentView) {
            view->setParent(m_documentView);
            // A widget is hidden by setParent, and packVertically would skip it without this call.
            view->show();
        }
    }
}

void VqListedView::layoutColumn()
{
    // The width comes first, because the heights of the rows depend on it.
    if (m_scrollView && m_documentView)
        m_documentView->resize(m_scrollView->viewport()->width(), m_documentView->height());
    if (m_documentView)
        m_documentView->packVertically();
    if (m_scrollView && m_documentView && m_scrollView->widget() != m_documentView) {
        m_scrollView->setWidget(m_documentView);
        // A widget set on a scroll area that is already visible stays hidden until it is shown
        // explicitly.
        m_documentView->show();
    }
    updateScrollRange();
    updateTabOrder();
}

void VqListedView::restoreScrollPosition(QPoint origin)
{
    if (!m_documentView)
        return;
    const int visible = m_scrollView ? m_scrollView->viewport()->height() : 0;
    // A shorter column may not reach the old position: at 900 high with 400 visible the largest is
    // 500, so a saved 700 becomes 500. If everything fits, it is 0.
    const int largest = std::max(0, m_documentView->height() - visible);
    updateScrollRange();
    if (m_scrollView)
        m_scrollView->verticalScrollBar()->setValue(std::clamp(origin.y(), 0, largest));
}

bool VqListedView::eventFilter(QObject *watched, QEvent *event)
{
    // The visible area changes with the panel and with the scroller coming and going; the
    // column and its children keep its width.
    if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize
        && m_documentView) {
        m_documentView->resize(m_scrollView->viewport()->width(), m_documentView->height());
        m_documentView->packVertically();
        updateScrollRange();
    }
    return QWidget::eventFilter(watched, event);
}

void VqListedView::updateScrollRange()
{
    // The scroll area learns the column's new height only when its resize event arrives,
    // which a hidden panel never gets; the range must be right before a position is restored.
    if (!m_scrollView || !m_documentView)
        return;
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    const int visible = m_scrollView->viewport()->height();
    // Set by hand to the same bound that restoreScrollPosition clamps to, so that setValue isn't
    // cut off by an outdated range.
    bar->setRange(0, std::max(0, m_documentView->height() - visible));
    bar->setPageStep(visible);
}

void VqListedView::updateTabOrder()
{
    QWidget *previous = nullptr;
    // `previous` carries over from one controller to the next, which joins the rows into one
    // chain: stops a and b in the first row and c in the second give a to b, then b to c. It runs
    // after the column is in place, since tabStops compares windows.
    for (VqViewControllerBase *child : std::as_const(m_viewControllers)) {
        if (!child->isViewLoaded())
            continue;
        for (QWidget *stop : tabStops(child->view())) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}
