#include "Libs/Extensions/main-thread.h"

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
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}
