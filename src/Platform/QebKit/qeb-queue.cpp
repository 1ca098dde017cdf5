/*
 * Decides where and when a block meant for the main thread runs. QebQueue::main tries the cases in
 * a fixed order: already on the main thread, no application object, application closing down, and
 * then either a post to the main thread's mailbox or a hand-over that waits. Work that cannot run
 * is logged and dropped when nobody waits for it, and raises QebQueueError when somebody does.
 */
#include "Platform/QebKit/qeb-queue.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <unistd.h>

namespace platform {

namespace {
bool isProcessFirstThread()
{
    // On Linux the first thread's id equals the process id, which can be tested without an
    // application object.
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

} // namespace

QebQueueError QebQueueError::mainThreadGone()
{
    return QebQueueError(Code::mainThreadGone,
                         QStringLiteral("The main thread is closing down; the work did not run"));
}

bool QebQueue::isMain()
{
    return isMainThread();
}

void QebQueue::main(std::function<void()> block, bool async)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Tested before the closing-down case, so the main thread can still run its own synchronous
    // work during shutdown.
    if (!async && isMain()) {
        block();
        return;
    }
    // An async block runs inline here too, as there is no event loop that would pick it up later.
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
        throw QebQueueError::mainThreadGone();
    }
    if (async) {
        ThreadMailbox::mainThread().post([block = std::move(block)] {
            // The caller has long returned, so an exception has nobody to go to and must not
            // escape into the code that empties the mailbox.
            try {
                block();
            } catch (const std::exception &error) {
                QebLog::sharedObject().log(3,
                                           QStringLiteral("#queue Main-thread work threw: ")
                                               + QString::fromUtf8(error.what()));
            } catch (...) {
                QebLog::sharedObject().log(3, QStringLiteral("#queue Main-thread work threw"));
            }
        });
        return;
    }
    // The application can also go away during the wait, after the check above has passed, so the
    // outcome has to be looked at as well.
    if (MainThreadHandover::runAndWait(block) == MainThreadHandover::Outcome::mainThreadGone)
        throw QebQueueError::mainThreadGone();
}

} // namespace platform
