#pragma once

#include "Platform/Foundation/sanitizer-handover.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace platform {

namespace detail {

// The closure of a queued call as Qt carries it, marking its own hand-overs: the move that
// places it into Qt's slot object, the posting thread's last write to it, hands over, and the
// call on the receiving thread takes over before it reads a capture.
template<typename Work>
class HandedOverCall
{
public:
    explicit HandedOverCall(Work work) : m_work(std::move(work)) { }
    HandedOverCall(HandedOverCall &&other) : m_work(std::move(other.m_work)) { handOver(this); }
    // Whichever thread drops Qt's last reference deletes the closure, the posting thread too
    // once the call has run; it takes over what the call did first.
    ~HandedOverCall() { takeOver(this); }

    void operator()()
    {
        takeOver(this);
        m_work();
        handOver(this);
    }

private:
    Work m_work;
};

} // namespace detail

// Runs `work` later on the thread of `context`, as a queued QMetaObject::invokeMethod does
// (dropped when the context goes first), from any thread.
template<typename Work>
void queueCall(QObject *context, Work work)
{
    QMetaObject::invokeMethod(context, detail::HandedOverCall<Work>(std::move(work)),
                              Qt::QueuedConnection);
}

} // namespace platform
