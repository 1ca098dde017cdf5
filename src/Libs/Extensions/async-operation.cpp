/*
 * Drives an operation through its states with one atomic value. start() moves it from ready to
 * executing and hands mainAsync() a completion that moves it to finished; changeState() posts the
 * key changes around each move. The state names and keys come from one table.
 */
#include "Libs/Extensions/async-operation.h"

#include "Libs/LoggingCommon/logger.h"

#include <QtGlobal>

namespace {

struct StateName
{
    VqAsyncOperation::State state;
    QLatin1StringView rawValue;
    VqAsyncOperation::KeyPath keyPath;
};

// Indexed by the enum's value, so the entries must stay in the order of State.
constexpr StateName kStateNames[] = {
    {VqAsyncOperation::State::ready, QLatin1StringView("ready"), VqAsyncOperation::isReadyKey},
    {VqAsyncOperation::State::executing, QLatin1StringView("executing"),
     VqAsyncOperation::isExecutingKey},
    {VqAsyncOperation::State::finished, QLatin1StringView("finished"),
     VqAsyncOperation::isFinishedKey},
};

const StateName &nameOf(VqAsyncOperation::State state)
{
    return kStateNames[static_cast<int>(state)];
}

} // namespace

QLatin1StringView VqAsyncOperation::rawValue(State state)
{
    return nameOf(state).rawValue;
}

VqAsyncOperation::KeyPath VqAsyncOperation::keyPath(State state)
{
    return nameOf(state).keyPath;
}

VqAsyncOperation::VqAsyncOperation() = default;

bool VqAsyncOperation::isReady() const
{
    // Once started it is no longer ready, even if the base class still says so.
    return Operation::isReady() && state() == State::ready;
}

bool VqAsyncOperation::isExecuting() const
{
    return state() == State::executing;
}

bool VqAsyncOperation::isFinished() const
{
    return state() == State::finished;
}

void VqAsyncOperation::start()
{
    if (m_started.exchange(true)) {
        vqLog().error(QStringLiteral("#operation started twice"));
        return;
    }
    if (isCancelled()) {
        // Goes from ready straight to finished; mainAsync() is not called.
        changeState(State::finished);
        return;
    }
    changeState(State::executing);
    // The completion keeps the operation alive until the work has reported.
    const auto self = weak_from_this().lock();
    // `self` is null when no shared_ptr owns the operation; then its owner must keep it alive.
    mainAsync(VqAsyncDone([this, self] { changeState(State::finished); }));
}

void VqAsyncOperation::main()
{
    qFatal("%s", "You must not override `main`. Subclasses must implement `mainAsync`.");
}

void VqAsyncOperation::mainAsync(VqAsyncDone)
{
    qFatal("%s", "Subclasses must implement `mainAsync`.");
}

// One transition at a time: start() makes the first, the work's completion the second.
void VqAsyncOperation::changeState(State next)
{
    const State previous = state();
    // The pairs are nested around the store, so an observer told of the finished change reads the
    // new state.
    willChangeValueForKey(keyPath(next));
    willChangeValueForKey(keyPath(previous));
    m_state.store(next, std::memory_order_release);
    didChangeValueForKey(keyPath(previous));
    didChangeValueForKey(keyPath(next));
}
