/*
 * Forwards requests to a shared VqDebounceState that starts waited-for actions on its serial
 * queue. Each action reports its own end, and destruction disposes the state first, since timers
 * or operations may still refer to it.
 */
#include "Libs/Extensions/debouncer-async.h"

#include "Libs/Extensions/debounce-state.h"
#include "Libs/LoggingCommon/logger.h"

VqDebouncerAsync::VqDebouncerAsync(double intervalSeconds)
    : m_state(
        std::make_shared<VqDebounceState>(intervalSeconds, VqDebounceState::Runs::onSerialQueue))
{ }

VqDebouncerAsync::~VqDebouncerAsync()
{
    vqLog().debug(QStringLiteral("#deinit vqDebouncer"));
    m_state->dispose();
}

void VqDebouncerAsync::debounce(Action action)
{
    m_state->debounce(std::move(action));
}

void VqDebouncerAsync::runNow(Action action)
{
    m_state->runNow(std::move(action));
}

void VqDebouncerAsync::dispose()
{
    m_state->dispose();
}
