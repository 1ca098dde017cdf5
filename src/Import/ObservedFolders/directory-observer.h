#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class FolderWatcher;
}

// Watches folder trees and hands the paths of readable, non-hidden items that appear or
// change in them to a change handler, on the main thread. Every (re)start first reports the
// visible files already there, so that files added while nobody watched are not missed. Items
// of a cloud drive that are not yet on this machine are asked to download and passed on once
// their copy is current, checked again every `cloudRecheck`. Bursts of changes within
// `latency` reach the handler as one call. Used on the main thread; the owner keeps it alive
// and destroys it there, after which no call reaches the handler.
class DirectoryObserver
{
public:
    using ChangeHandler = std::function<void(const QStringList &paths)>;
    struct Options
    {
        std::chrono::milliseconds latency {250};
        std::chrono::milliseconds cloudRecheck {5000};
    };

    explicit DirectoryObserver(ChangeHandler callback);
    DirectoryObserver(ChangeHandler callback, Options options);
    ~DirectoryObserver();
    DirectoryObserver(const DirectoryObserver &) = delete;
    DirectoryObserver &operator=(const DirectoryObserver &) = delete;

    // Replaces the watched folders and restarts; an empty list stops watching.
    void observe(const QStringList &directories);
    // Stops watching, reports the files already in every folder and watches them again.
    void refresh();
    // Filters the paths (hidden, not yet downloaded, unreadable) and hands the rest on.
    void handleFileChanges(const QStringList &paths);

    const QStringList &observedDirectories() const { return m_observedDirectories; }

private:
    void eventArrived(const QString &path);
    void deliverEvents();

    ChangeHandler m_callback;
    Options m_options;
    QStringList m_observedDirectories;
    std::vector<std::unique_ptr<platform::FolderWatcher>> m_watchers;
    // Deliveries from the watchers' threads and timers go through this object, so that none
    // outlives the observer.
    std::unique_ptr<QObject> m_context;
    QStringList m_pendingEvents;
};
