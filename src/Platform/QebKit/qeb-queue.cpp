#include "Platform/QebKit/qeb-queue.h"

#include "Platform/QebKit/qeb-log.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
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
    if (const QCoreApplication *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return isProcessFirstThread();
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
        QMetaObject::invokeMethod(
            app,
            [block = std::move(block)] {
                try {
                    block();
                } catch (const std::exception &error) {
                    QebLog::sharedObject().log(3,
                                               QStringLiteral("#queue Main-thread work threw: ")
                                                   + QString::fromUtf8(error.what()));
                } catch (...) {
                    QebLog::sharedObject().log(3, QStringLiteral("#queue Main-thread work threw"));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // A blocking queued call. Qt releases the waiting caller also when the call event is
    // discarded unrun (its receiver, the application object, destroyed), so `ran` tells.
    bool ran = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            ran = true;
            try {
                block();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    if (!ran)
        throw mainThreadGone();
}

} // namespace platform
