/*
 * Wraps Qt's event delivery in a catch-all: notify passes the real delivery to deliverReporting,
 * which turns an exception into a log entry, a report and the result false.
 */
#include "App/Views/qeb-application.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Outside/crash-reporter.h"

#include <QThreadPool>

namespace {

void reportOnWorker(const QString &description)
{
    // Priority -1 lets waiting tasks of the default priority 0 go first. The text is copied into
    // the task, which outlives this call.
    QThreadPool::globalInstance()->start(
        [description] { platform::CrashReporter::shared().captureException(description); }, -1);
}

} // namespace

bool QebApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverReporting([&] { return QApplication::notify(receiver, event); });
}

bool QebApplication::deliverReporting(const std::function<bool()> &delivery,
                                      const std::function<void(const QString &)> &report)
{
    QString description;
    try {
        return delivery();
    } catch (const std::exception &error) {
        description = QString::fromUtf8(error.what());
    } catch (...) {
        description = QStringLiteral("an exception of unknown type");
    }
    // Outside the try block: an exception thrown by the logging or the report itself is not caught
    // here.
    platform::QebLog::sharedObject().log(3, QStringLiteral("Uncatched exception: ") + description);
    (report ? report : reportOnWorker)(description);
    return false;
}
