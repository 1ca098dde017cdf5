#pragma once

#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

class DirectoryObserver;
class QKFolvaraLibrary;
class SourceSchema;

// The watched-folder module of one open library: this device's tracked folders (SourceSchema
// records whose `did` is this machine's device id and that are not deleted), one directory
// observer over all of them, and the adding and removing of folders for the settings pane.
//
// The library document owns it; it reaches the library weakly, so a module that outlives its
// library does nothing. Main thread only.
class QKSources
{
public:
    explicit QKSources(std::weak_ptr<QKFolvaraLibrary> library);
    ~QKSources();
    QKSources(const QKSources &) = delete;
    QKSources &operator=(const QKSources &) = delete;

    // Makes a watched folder of this device for the folder URL (its title the folder's name,
    // "source.new" for a nameless one), saves, tells the pane's list and rebuilds the
    // observer. `sync` is not used: the folder's contents are imported in any case.
    void addTrackedFolder(const QUrl &folder, bool sync);
    // Soft-deletes the records (so that the removal travels to the other devices), forgets
    // their cached folders, saves and rebuilds the observer. Nothing is deleted on disk.
    void removeTrackedFolders(const std::vector<std::shared_ptr<SourceSchema>> &sources);

    // The normalised paths of this device's folders, each once; empty without a library.
    QStringList getSourceFilePaths() const;
    int observedFoldersCount() const { return int(getSourceFilePaths().size()); }
    // A new observer over getSourceFilePaths(), or none when there is no folder.
    void updateFileObservers();
    const DirectoryObserver *folderObserver() const { return m_folderObserver.get(); }

private:
    void filesObserved(const QStringList &paths);

    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::unique_ptr<DirectoryObserver> m_folderObserver;
};
