#pragma once

#include "Platform/Document/window-controller.h"
#include "Platform/Foundation/installed-service.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class QKFolvaraLibrary;

// The posted name of a window that became the key window; the interface posts it, with the
// window's controller as object, and every open library asks for a sync on it.
inline const QString vqWindowDidBecomeKeyNotification
    = QStringLiteral("NSWindowDidBecomeKeyNotification");

// The window controllers that a library's windows get from the installed factory (kinds
// "library" for the classic window, "vue" for the web-app window). The widget layer derives
// the real ones; what the library asks of them is here.
class QKLibraryWindowController : public platform::WindowController
{
public:
    // The loading overlay goes; the library's content shows.
    virtual void finishLoading() { }
    // Detaches the window's content from the library before the library goes.
    virtual void prepareClose() { }
};

// What the library document asks of the interface, which folvara_ui installs at start-up and
// tests replace with a recorder. Without one the library runs headless: alerts are logged,
// a password is never asked for and nothing reopens. Main thread.
class LibraryUserInterface
{
public:
    virtual ~LibraryUserInterface() = default;

    // A modal critical alert; answers the index of the chosen button.
    virtual int runCriticalAlert(const QString &title, const QString &message,
                                 const QStringList &buttons)
        = 0;
    // Shows the password view of an encrypted library; the view calls
    // QKFolvaraLibrary::unlockWithPassword() or QKFolvaraLibrary::cancelUnlock().
    virtual void askForPassword(QKFolvaraLibrary &library) = 0;
    // Opens the library at the URL through the document controller, as the application
    // delegate's open does.
    virtual void openLibraryAt(const QUrl &url) = 0;
    // Puts the download overlay into the library's window; it waits for the files still in
    // the cloud drive and ends with QKFolvaraLibrary::cloudDownloadFinished() or
    // cloudDownloadCancelled(). False when the library has no window to show it in.
    virtual bool showCloudDownload(QKFolvaraLibrary &library) { return false; }
};

platform::InstalledService<LibraryUserInterface> &libraryUserInterface();
