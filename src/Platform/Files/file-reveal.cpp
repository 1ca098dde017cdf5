/*
 * Asks the desktop's file manager over D-Bus to show the files, and opens a folder instead when
 * that fails. The request is asynchronous: the function returns without waiting, and the answer or
 * the timeout is handled later from the event loop. The fallback shows a single place, the folder
 * of the first local file.
 */
#include "Platform/Files/file-reveal.h"

#include "Platform/Foundation/qeb-log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace platform {

namespace {

void openFolderOf(const QUrl &file)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    if (!QDesktopServices::openUrl(folder))
        QebLog::sharedObject().log(
            3, QStringLiteral("Could not open the folder ") + folder.toLocalFile());
}

} // namespace

void revealInFileManager(const QList<QUrl> &files)
{
    QStringList uris;
    for (const QUrl &file : files) {
        if (file.isLocalFile())
            uris.append(file.toString(QUrl::FullyEncoded));
    }
    // URLs that are not local were dropped above; uris.first() below needs at least one entry.
    if (uris.isEmpty())
        return;
    const QUrl first = QUrl(uris.first());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(first);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The watcher has no parent and lives until its handler deletes it. The timeout is in
    // milliseconds, and running into it counts as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The handler holds `first` by copy, because it runs after this function has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first](QDBusPendingCallWatcher *done) {
                         const QDBusPendingReply<> reply = *done;
                         if (reply.isError()) {
                             QebLog::sharedObject().log(
                                 3,
                                 QStringLiteral("The file manager did not show the files (")
                                     + reply.error().message()
                                     + QStringLiteral("); opening their folder"));
                             openFolderOf(first);
                         }
                         // Deferred, since the watcher is still emitting the signal being handled.
                         done->deleteLater();
                     });
}

} // namespace platform
