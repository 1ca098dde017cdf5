#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>

// What the download overlay shows; changed() follows every change. Main thread.
class VqICloudDownloadProgress : public QObject
{
    Q_OBJECT
public:
    int totalFiles() const { return m_totalFiles; }
    int downloadedFiles() const { return m_downloadedFiles; }
    bool isCancelled() const { return m_cancelled; }
    void setTotalFiles(int count);
    void setDownloadedFiles(int count);
    void setCancelled() { m_cancelled = true; }

Q_SIGNALS:
    void changed();

private:
    int m_totalFiles = 0; // 0 while scanning
    int m_downloadedFiles = 0;
    bool m_cancelled = false;
};

// The download overlay of a library whose files are still in the cloud drive: it lists the
// files outside "assets" that are not current, asks the provider to download each, and polls
// until all are current or the time-out has passed, while its view shows the progress. It
// ends once: onComplete after the files came (or the time-out), onCancel after the user's
// cancel. The waiting never blocks the main thread: each pass is a timer's turn.
class VqICloudDownloadViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit VqICloudDownloadViewController(QObject *parent = nullptr);

    VqICloudDownloadProgress &progress() { return m_progress; }
    std::function<void()> onComplete;
    std::function<void()> onCancel;
    QStringList excludedDirectories {QStringLiteral("assets")};

    // The bounds of the wait; tests shorten them.
    void setWaits(std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
    {
        m_timeout = timeout;
        m_poll = poll;
    }

    // Scans at once and starts the downloads; the waiting continues on the main loop.
    void startDownload(const QUrl &folder);
    // The cancel button (and Escape).
    void cancelDownload();
    bool isRunning() const { return m_running; }

protected:
    QWidget *loadView() override;

private:
    void pass();
    void finish();

    VqICloudDownloadProgress m_progress;
    QList<QUrl> m_pending;
    int m_total = 0;
    bool m_running = false;
    QElapsedTimer m_started;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout {300000};
    std::chrono::milliseconds m_poll {250};
};
