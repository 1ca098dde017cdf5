#include "Platform/Foundation/main-thread-handover.h"

#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace platform {

namespace {

WaitSlot mainSlot;
thread_local WaitSlot threadSlot;

// The sources the calling thread serves, innermost last.
thread_local std::vector<WaitedWorkSource *> servedSources;

struct PendingHandover
{
    std::shared_ptr<Handover> handover;
    std::function<void()> work; // refers to the sender's, run only while the sender waits
};

struct MainQueue
{
    std::mutex lock;
    std::deque<PendingHandover> pending;
};

MainQueue &mainQueue()
{
    static MainQueue *queue = new MainQueue; // never released: senders may wait at exit
    return *queue;
}

bool mainThreadClosing()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

WaitSlot &WaitSlot::current()
{
    return isMainThread() ? mainSlot : threadSlot;
}

WaitSlot &WaitSlot::mainThread()
{
    return mainSlot;
}

void WaitSlot::signal()
{
    // Notifies under the lock: the slot may be thread_local, and its thread may end (and
    // destroy it) as soon as it sees the change, so nothing may touch it after the unlock.
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_changed.notify_all();
}

ServingScope::ServingScope(WaitedWorkSource &source)
{
    servedSources.push_back(&source);
}

ServingScope::~ServingScope()
{
    servedSources.pop_back();
}

bool ServingScope::isServing(const WaitedWorkSource &source)
{
    return std::find(servedSources.begin(), servedSources.end(), &source) != servedSources.end();
}

void Handover::run(const std::function<void()> &work)
{
    {
        std::lock_guard guard(m_sender->m_lock);
        if (m_abandoned)
            return; // the sender gave up: what the work refers to may be gone
        m_started = true;
    }
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    WaitSlot &slot = *m_sender;
    std::lock_guard guard(slot.m_lock); // notify inside: see WaitSlot::signal
    // Moved, not copied: the worker keeps no reference to the exception, so only the waiting
    // thread releases it (exception_ptr counts references where the thread sanitizer cannot
    // see it).
    m_error = std::move(error);
    m_finished = true;
    ++slot.m_generation;
    slot.m_changed.notify_all();
}

bool Handover::wait(const std::function<bool()> &giveUp)
{
    WaitSlot &slot = *m_sender;
    std::unique_lock lock(slot.m_lock);
    while (!m_finished) {
        const std::uint64_t seen = slot.m_generation;
        lock.unlock();
        const bool served = serveWaitedWork();
        lock.lock();
        if (served)
            continue;
        const auto changed = [&] { return m_finished || slot.m_generation != seen; };
        if (!giveUp) {
            slot.m_changed.wait(lock, changed);
            continue;
        }
        if (slot.m_changed.wait_for(lock, std::chrono::milliseconds(100), changed) || m_started)
            continue;
        lock.unlock();
        const bool stop = giveUp();
        lock.lock();
        if (stop && !m_started && !m_finished) {
            m_abandoned = true; // tells the receiver not to run the work
            return false;
        }
    }
    if (std::exception_ptr error = std::exchange(m_error, nullptr)) {
        lock.unlock();
        std::rethrow_exception(error);
    }
    return true;
}

bool serveWaitedWork()
{
    // A piece of work served here changes the list while it runs, so walk a copy.
    const std::vector<WaitedWorkSource *> sources = servedSources;
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        if ((*it)->runNextWaited())
            return true;
    }
    return isMainThread() && MainThreadHandover::runNextWaited();
}

void waitServing(std::unique_lock<std::mutex> &lock, std::condition_variable &condition,
                 const std::function<bool()> &done)
{
    if (servedSources.empty() && !isMainThread()) {
        condition.wait(lock, done);
        return;
    }
    while (!done()) {
        lock.unlock();
        bool served = false;
        while (serveWaitedWork())
            served = true;
        lock.lock();
        if (!served)
            condition.wait_for(lock, std::chrono::milliseconds(5), done);
    }
}

MainThreadHandover::Outcome MainThreadHandover::runAndWait(const std::function<void()> &work)
{
    if (isMainThread() || !QCoreApplication::instance()) {
        work();
        return Outcome::ran;
    }
    if (QCoreApplication::closingDown())
        return Outcome::mainThreadGone;
    auto handover = std::make_shared<Handover>();
    {
        MainQueue &queue = mainQueue();
        std::lock_guard guard(queue.lock);
        queue.pending.push_back({handover, [&work] { work(); }});
    }
    // Two ways to reach the main thread: its event loop, and its own wait when it blocks.
    ThreadMailbox::mainThread().post([] {
        while (runNextWaited()) { }
    });
    mainSlot.signal();
    return handover->wait(mainThreadClosing) ? Outcome::ran : Outcome::mainThreadGone;
}

bool MainThreadHandover::runNextWaited()
{
    PendingHandover next;
    {
        MainQueue &queue = mainQueue();
        std::lock_guard guard(queue.lock);
        if (queue.pending.empty())
            return false;
        next = std::move(queue.pending.front());
        queue.pending.pop_front();
    }
    next.handover->run(next.work);
    return true;
}

} // namespace platform
