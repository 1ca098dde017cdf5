/*
 * Adapts plain functions to the asynchronous VqDebounceState, with waited-for actions started on
 * the main thread.
 */
#include "Libs/Extensions/debouncer.h"

#include "Libs/Extensions/debounce-state.h"
#include "Libs/LoggingCommon/logger.h"

VqDebouncer::VqDebouncer(double intervalSeconds)
    : m_state(
        std::make_shared<VqDebounceState>(intervalSeconds, VqDebounceState::Runs::onMainThread))
{ }

VqDebouncer::~VqDebouncer()
{
    vqLog().debug(QStringLiteral("#deinit vqDebouncer"));
    m_state->dispose();
}

void VqDebouncer::debounce(std::function<void()> action)
{
    // Reporting done right after the call makes the action's return its end, so a request made
    // inside it waits until then.
    m_state->debounce([action = std::move(action)](VqAsyncDone done) {
        action();
        done();
    });
}

void VqDebouncer::cancel()
{
    m_state->cancel();
}

void VqDebouncer::dispose()
{
    m_state->dispose();
}
