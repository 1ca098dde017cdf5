#include "Libs/Extensions/main-thread.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool vqWaitWithEventLoop(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(10));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The loop may run inside a closure of the main thread's mailbox (a block queued for
        // the main thread), which the mailbox does not enter again: the hand-overs of threads
        // that wait for the main thread are served here as well, or a waited-for thread
        // that needs the main thread would hold the wait to its bound.
        if (platform::isMainThread()) {
            while (platform::MainThreadHandover::runNextWaited()) { }
        }
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}
