#pragma once

#include "Library/library-interface.h"

#include <chrono>

// The library document's interface in widgets: the critical alert, the password view and the
// download overlay in the library's window, and opening a library through the application
// delegate. The closures it gives the overlays hold the library and its window weakly, so an
// overlay never keeps a closing library alive. Main thread.
class QKLibraryUserInterface : public LibraryUserInterface
{
public:
    int runCriticalAlert(const QString &title, const QString &message,
                         const QStringList &buttons) override;
    void askForPassword(QKFolvaraLibrary &library) override;
    void openLibraryAt(const QUrl &url) override;
    bool showCloudDownload(QKFolvaraLibrary &library) override;

    // The download's bounds; tests shorten them.
    void setDownloadWaits(std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
    {
        m_downloadTimeout = timeout;
        m_downloadPoll = poll;
    }

private:
    std::chrono::milliseconds m_downloadTimeout {300000};
    std::chrono::milliseconds m_downloadPoll {250};
};
