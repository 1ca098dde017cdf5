#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Libs/UI/vq-view-state.h"

// A controller with a view-state machine: the view's show and hide events become three hooks,
// setupViewController() once before the first appearance, setupViewVisible() after each
// appearance and cleanupViewVisible() once for each of those, on hiding, on invalidate() and
// on release while visible. After invalidate() no hook runs again. Main thread only.
//
// viewWillAppear(), viewDidAppear() and viewWillDisappear() are the appearance callbacks;
// what they hand on to the view system is signalled as willAppear(), didAppear() and
// willDisappear(), which an unexpected or invalidated callback does not emit.
class VqViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit VqViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                              QObject *parent = nullptr);
    ~VqViewController() override;

    VqViewState viewState() const { return m_viewState; }
    void invalidate();

    virtual void viewWillAppear();
    virtual void viewDidAppear();
    virtual void viewWillDisappear();

Q_SIGNALS:
    void willAppear();
    void didAppear();
    void willDisappear();

protected:
    virtual void setupViewController() { }
    virtual void setupViewVisible() { }
    virtual void cleanupViewVisible() { }
    void prepareForDestruction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *loadView() override;

private:
    void endVisibleLife();

    VqViewState m_viewState = VqViewState::initial;
};
