#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

// The column inside the listed view: its children stacked from the top without gaps, each as
// high as it wants to be (a fixed height, else its layout's height for the column's width,
// else its current height). A child that changes its height is re-stacked at once.
class VqListedBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit VqListedBackgroundView(QWidget *parent = nullptr);

    // Stacks the children in their order and takes the height of the stack.
    void packVertically();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    bool m_packing = false;
};

// A list of child view controllers shown as one vertical column in a scroll area: every
// child's view is as wide as the visible area and as high as it wants; the column scrolls
// vertically when it is taller than the panel. With an owning controller set, each child
// follows the owner's represented object for as long as it is in the list.
//
// The listed view owns its children: removing them releases them (after the current event,
// so a child may trigger its own removal). Main thread only.
class VqListedView : public QWidget
{
    Q_OBJECT
public:
    explicit VqListedView(QWidget *parent = nullptr);
    ~VqListedView() override;

    const QList<VqViewControllerBase *> &viewControllers() const { return m_viewControllers; }
    // Weak; the children added afterwards follow its represented object.
    VqViewControllerBase *viewController() const { return m_viewController; }
    void setViewController(VqViewControllerBase *owner) { m_viewController = owner; }

    QScrollArea *scrollView() const { return m_scrollView; }
    VqListedBackgroundView *documentView() const { return m_documentView; }

    // Replaces the content and keeps the scroll position, as far as the new column allows.
    void setViewControllers(const QList<VqViewControllerBase *> &controllers);

    // The four steps of a replacement, for owners that run them themselves.
    void removeAllViewControllers();
    void addViewControllers(const QList<VqViewControllerBase *> &controllers);
    void layoutColumn();
    // Scrolls to `origin`, its y clamped to 0 … column height − visible height.
    void restoreScrollPosition(QPoint origin);
    // The origin of the visible part of the column.
    QPoint visibleOrigin() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTabOrder();
    void updateScrollRange();

    QList<VqViewControllerBase *> m_viewControllers;
    QList<QMetaObject::Connection> m_bindings;
    QPointer<VqViewControllerBase> m_viewController;
    QPointer<QScrollArea> m_scrollView;
    QPointer<VqListedBackgroundView> m_documentView;
};
