#pragma once

#include "Platform/Files/file-io.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

class DirectoryObserver;
class ImportLibrary;
class QKImportSession;
class SourceSchema;

// The watched-folder module of one open library: this device's tracked folders (SourceSchema
// records whose `did` is this machine's device id and that are not deleted), their import at
// start and when added, one directory observer over all of them whose reports are imported
// after a pause, and the adding and removing of folders for the settings pane.
//
// A reported file is imported only once it has stopped changing: its size and modification time
// must be the same at the end of the pause as at the report, else it waits another pause. Each
// file goes with the session of the deepest watched folder that holds it (folders compare by
// whole path components), and every folder of a report gets its files.
//
// In shift-key mode (fixed for the run) no observer is ever made: folders are imported only at
// start and when added. The library document owns the module; it reaches the library weakly, so
// a module that outlives its library does nothing. Main thread only.
class QKSources
{
public:
    struct Options
    {
        // The pause between a report and its import.
        std::chrono::milliseconds importDelay {10000};
    };

    explicit QKSources(std::weak_ptr<ImportLibrary> library);
    QKSources(std::weak_ptr<ImportLibrary> library, Options options);
    ~QKSources();
    QKSources(const QKSources &) = delete;
    QKSources &operator=(const QKSources &) = delete;

    // Imports every folder of this device once and starts watching. False while the library
    // is not ready or has no main context.
    bool startAll();
    // Stops watching and gives up folder access; always true.
    bool stopAll();
    // The close step: drops the observer and stops.
    bool shutdown();
    // Imports the folder's current contents; false (asking the user what to do, later on the
    // main thread) when the folder is missing.
    bool syncSource(const std::shared_ptr<SourceSchema> &source);

    // Makes a watched folder of this device for the folder URL (its title the folder's name,
    // "source.new" for a nameless one), saves, imports its contents and rebuilds the observer.
    // `sync` is not used: the contents are imported in any case.
    void addTrackedFolder(const QUrl &folder, bool sync);
    // The offer to watch a folder the user imports, asked before its files are queued: "Add
    // Tracker" adds it; "Never ask again" (with either button) turns every later offer off.
    void offerToWatchFolder(const QUrl &folder);
    // Soft-deletes the records (so that the removal travels to the other devices), forgets
    // their cached folders, saves and rebuilds the observer. Nothing is deleted on disk.
    void removeTrackedFolders(const std::vector<std::shared_ptr<SourceSchema>> &sources);

    // The normalised paths of this device's folders, each once; empty without a library.
    QStringList getSourceFilePaths() const;
    int observedFoldersCount() const { return int(getSourceFilePaths().size()); }
    // A new observer over getSourceFilePaths(), or none (no folder, shift-key mode).
    void updateFileObservers();
    void stopAccessingFolders();
    const DirectoryObserver *folderObserver() const { return m_folderObserver.get(); }
    bool hasStarted() const { return m_hasStarted; }

private:
    using Identities = QMap<QString, std::optional<platform::FileIdentity>>;

    std::shared_ptr<QKImportSession> folderSession(const SourceSchema &source) const;
    void filesObserved(const QStringList &paths);
    // After the pause: the files that kept still go to their folders' imports, the others
    // wait again.
    void importSettledFiles(const Identities &reported);
    void askAboutMissingFolder(const std::shared_ptr<SourceSchema> &source);
    void dropObserver();

    const bool m_shouldObserve;
    const Options m_options;
    bool m_hasStarted = false;
    std::weak_ptr<ImportLibrary> m_library;
    std::unique_ptr<DirectoryObserver> m_folderObserver;
    QSet<QUrl> m_accessedSecurityScopedURLs;
    // Owns the pending pauses, so that none outlives the module.
    std::unique_ptr<QObject> m_context;
};
