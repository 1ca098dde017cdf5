/*
 * Shows modal alerts through the installed presenter, on the main thread. Both calls hand a block
 * to QebQueue::sync, which runs it there and returns when the user has answered. Without a
 * presenter the text goes to the log instead. A QebQueueError from a closing application passes
 * through to the caller.
 */
#include "Platform/QebKit/qk-alert.h"

#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QCoreApplication>

namespace platform {

namespace {
// Button titles pass through the application's string tables.
QString buttonTitle(const char *key)
{
    return lc(QString::fromLatin1(key));
}

void logUnshown(const QString &title, const std::optional<QString> &informativeText)
{
    QebLog::sharedObject().log(
        3,
        QStringLiteral("#alert No alert presenter; not shown: ") + title
            + (informativeText ? QStringLiteral(" - ") + *informativeText : QString()));
}
} // namespace

bool QKAlert::alertWithTitle(const QString &title, const std::optional<QString> &informativeText,
                             bool hasCancel)
{
    // Capturing by reference works because sync does not return before the block has run, so the
    // arguments outlive it.
    return QebQueue::sync([&] {
        // Held for as long as the alert is open: its event loop may run other code, and this
        // reference keeps the presenter alive if that code installs another.
        const std::shared_ptr<AlertPresenter> presenter = alertPresenter();
        if (!presenter) {
            logUnshown(title, informativeText);
            return false;
        }
        // Without hasCancel no second title is passed at all, rather than an empty one.
        return presenter->confirm(title, informativeText, buttonTitle("OK"),
                                  hasCancel ? std::optional(buttonTitle("Cancel")) : std::nullopt);
    });
}

void QKAlert::show(const QString &message, const std::optional<QString> &informativeText)
{
    QebQueue::sync([&] {
        const std::shared_ptr<AlertPresenter> presenter = alertPresenter();
        if (!presenter) {
            logUnshown(message, informativeText);
            return;
        }
        presenter->showAlert(message, informativeText);
    });
}

} // namespace platform
