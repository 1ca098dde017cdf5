#pragma once

#include "Libs/UI/Views/vq-view-controller.h"
#include "Platform/Foundation/notification-center.h"

#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class SourceSchema;

// The watched-folders tab of the library settings: this machine's live watched folders of the
// library (never another device's, never removed ones), with add, remove, open on double click
// and the online help. Adding and removing go through the library's watched-folder module, so
// the observer follows; removing soft-deletes and saves, so the removal reaches every device.
// Main thread only.
class QKSettingsTrackedFolders : public VqViewController
{
    Q_OBJECT
public:
    explicit QKSettingsTrackedFolders(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                      QObject *parent = nullptr);
    ~QKSettingsTrackedFolders() override;

    // The listed records, in list order.
    const std::vector<std::shared_ptr<SourceSchema>> &sources() const { return m_sources; }
    QListWidget *tableView() const { return m_tableView; }

    // The online help about watched folders: the help page with "ref" "folvara-space" and the
    // fragment "observe".
    static QUrl helpUrl();

public Q_SLOTS:
    void doAddSource();
    void doRemoveSource();
    void doDoubleClick();
    void doOpenHelp();
    void handleFolderUpdate();
    // The end of the folder panel: adds the chosen folder, if any.
    void addChosenFolder(const std::optional<QUrl> &folder);
    // Detaches the list from the library; the pane shows nothing afterwards.
    void performDeinit();

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void prepareForDestruction() override;

private:
    void reloadSources();
    void removeObservers();

    QPointer<QListWidget> m_tableView;
    QPointer<QToolButton> m_removeButton;
    std::vector<std::shared_ptr<SourceSchema>> m_sources;
    std::optional<platform::NotificationCenter::ObserverToken> m_folderUpdates;
    bool m_detached = false;
};
