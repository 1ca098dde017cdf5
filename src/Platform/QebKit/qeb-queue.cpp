#include "Platform/QebKit/qeb-queue.h"

#include "Platform/Foundation/thread-mailbox.h"

#include "Platform/Foundation/qeb-log.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {
bool isProcessFirstThread()
{
    return gettid() == getpid();
}

void runHere(const std::function<void()> &block)
{
    if (!isProcessFirstThread()) {
        QebLog::sharedObject().log(
            3,
            QStringLiteral("#queue No application object: main-thread work runs on the "
                           "calling thread"));
    }
    block();
}

QebQueueError mainThreadGone()
{
    return QebQueueError(QebQueueError::Code::mainThreadGone,
                         QStringLiteral("The main thread is closing down; the work did not run"));
}
} // namespace

bool QebQueue::isMain()
{
    return isMainThread();
}

void QebQueue::main(std::function<void()> block, bool async)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!async && isMain()) {
        block();
        return;
    }
    if (!app) {
        runHere(block);
        return;
    }
    if (QCoreApplication::closingDown()) {
        if (async) {
            QebLog::sharedObject().log(
                3, QStringLiteral("#queue Application closing down: main-thread work dropped"));
            return;
        }
        throw mainThreadGone();
    }
    if (async) {
        ThreadMailbox::mainThread().post([block = std::move(block)] {
            try {
                block();
            } catch (const std::exception &error) {
                QebLog::sharedObject().log(3, QStringLiteral("#queue Main-thread work threw: ")
                                                  + QString::fromUtf8(error.what()));
            } catch (...) {
                QebLog::sharedObject().log(3, QStringLiteral("#queue Main-thread work threw"));
            }
        });
        return;
    }
    // A blocking hand-over through our own mailbox and lock (visible to the thread sanitizer,
    // unlike Qt's blocking queued call). While waiting, the caller checks now and then whether
    // the application is going away, so that work which can no longer run ends the wait.
    struct Handover
    {
        std::mutex lock;
        std::condition_variable done;
        bool started = false;
        bool finished = false;
        std::exception_ptr error;
    };
    auto handover = std::make_shared<Handover>();
    ThreadMailbox::mainThread().post([handover, &block] {
        {
            std::lock_guard locker(handover->lock);
            if (handover->finished)
                return; // the caller gave up: its block may be gone
            handover->started = true;
        }
        std::exception_ptr error;
        try {
            block();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard locker(handover->lock);
        handover->error = error;
        handover->finished = true;
        handover->done.notify_all();
    });
    std::unique_lock locker(handover->lock);
    while (!handover->finished) {
        if (handover->done.wait_for(locker, std::chrono::milliseconds(100),
                                    [&] { return handover->finished; }))
            break;
        if (!handover->started
            && (!QCoreApplication::instance() || QCoreApplication::closingDown())) {
            handover->finished = true; // tells the posted closure not to run
            throw mainThreadGone();
        }
    }
    if (handover->error)
        std::rethrow_exception(handover->error);
}

} // namespace platform
