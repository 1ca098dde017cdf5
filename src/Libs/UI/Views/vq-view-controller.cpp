/*
 * Turns the show and hide events of the view into a state machine that pairs set-up with clean-up.
 * loadView() installs the controller as event filter on its view, and eventFilter() passes the
 * events to the three appearance callbacks. The state goes from initial through loaded to visible,
 * then back and forth between hidden and visible, until invalidate() ends it.
 */
#include "Libs/UI/Views/vq-view-controller.h"

#include "Libs/LoggingCommon/logger.h"

#include <QEvent>

VqViewController::VqViewController(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewControllerBase(std::move(library), parent)
{ }

VqViewController::~VqViewController()
{
    if (!preparedForDestruction())
        endVisibleLife();
}

QWidget *VqViewController::loadView()
{
    // The filter is the source of the appearance callbacks, so a subclass that returns some other
    // widget must install it there itself.
    QWidget *widget = VqViewControllerBase::loadView();
    widget->installEventFilter(this);
    return widget;
}

bool VqViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Not view(): while a subclass fills the view in loadView(), its children's events arrive
    // here before the view is stored, and asking for it would load it again.
    if (isViewLoaded() && watched == view()) {
        // One event drives both steps: on the first show the state passes from initial through
        // loaded to visible.
        if (event->type() == QEvent::Show) {
            viewWillAppear();
            viewDidAppear();
        } else if (event->type() == QEvent::Hide) {
            viewWillDisappear();
        }
    }
    return VqViewControllerBase::eventFilter(watched, event);
}

void VqViewController::viewWillAppear()
{
    switch (m_viewState) {
    case VqViewState::invalidated:
        return;
    case VqViewState::initial:
        // The state changes before the hook, so a nested call cannot run the one-time set-up
        // again.
        m_viewState = VqViewState::loaded;
        setupViewController();
        break;
    default:
        break;
    }
    Q_EMIT willAppear();
}

void VqViewController::viewDidAppear()
{
    switch (m_viewState) {
    case VqViewState::invalidated:
        return;
    case VqViewState::initial:
    case VqViewState::visible:
        vqLog().warning(QStringLiteral("#vqvc %1 viewDidAppear unexpected state=%2")
                            .arg(description(), vqViewStateText(m_viewState)));
        return;
    case VqViewState::loaded:
    case VqViewState::hidden:
        Q_EMIT didAppear();
        // Already visible when the hook runs: if the set-up hides the view, viewWillDisappear()
        // still does the matching clean-up.
        m_viewState = VqViewState::visible;
        setupViewVisible();
        return;
    }
}

void VqViewController::viewWillDisappear()
{
    if (m_viewState == VqViewState::visible) {
        cleanupViewVisible();
        m_viewState = VqViewState::hidden;
    }
    Q_EMIT willDisappear();
}

void VqViewController::invalidate()
{
    if (m_viewState == VqViewState::invalidated)
        return;
    if (m_viewState == VqViewState::visible)
        cleanupViewVisible();
    m_viewState = VqViewState::invalidated;
}

void VqViewController::endVisibleLife()
{
    vqLog().debug(QStringLiteral("#vqvc %1 #deinit state=%2")
                      .arg(description(), vqViewStateText(m_viewState)));
    if (m_viewState == VqViewState::visible) {
        vqLog().warning(QStringLiteral("#vqvc %1 #deinit while still visible - calling cleanup")
                            .arg(description()));
        cleanupViewVisible();
        // Leaving the visible state keeps a later hide event from cleaning up a second time.
        m_viewState = VqViewState::hidden;
    }
}

void VqViewController::prepareForDestruction()
{
    if (preparedForDestruction())
        return;
    // The visible part is cleaned up first, while the represented object is still set; the base
    // then clears it.
    endVisibleLife();
    VqViewControllerBase::prepareForDestruction();
}
