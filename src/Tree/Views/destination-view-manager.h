#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Settings/Library/Views/library-settings-view-controller.h"
#include "Tree/Views/qk-tree-controller.h"
#include "TreeObjects/qk-tree-object.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QKFolvaraLibrary;
class VqView;
class VqViewControllerBase;

// What the destination area of a library window shows for the selected source-list node: the
// library settings for "settings", the placeholder while the library has no documents (except
// under "trash" and "filter/recent"), else the document list, or its table variant while the
// user default "ViewMode" is 1. It owns those controllers; a switch to the placeholder or the
// settings drops the list (performDeinit), a switch between list nodes keeps it. Both window
// layouts hold one from becoming visible to becoming hidden. Main thread.
class DestinationViewManager
{
public:
    // Keeps both weakly; without either it keeps neither and logs why.
    DestinationViewManager(VqView *destinationView,
                           const std::shared_ptr<QKFolvaraLibrary> &library);
    ~DestinationViewManager();
    DestinationViewManager(const DestinationViewManager &) = delete;
    DestinationViewManager &operator=(const DestinationViewManager &) = delete;

    // Makes the placeholder and the settings controller.
    void setupManager();
    // Deinitialises the list and lets every controller go.
    void tearDown();

    void setDestinationViewController(VqViewControllerBase *controller, bool clearDocumentListVC);
    void showViewController(const QKTreeObjectPtr &node);
    // Shows the node anew when the placeholder is up while documents exist, or the other way.
    void updatePlaceholder(const QKTreeObjectPtr &node);

    // Follows the selection of `tree` (only that tree's: a raw node of another window's tree
    // is ignored) and the library's document count, until tearDown().
    void startFollowing(QKTreeController *tree);
    QKTreeController *followedTree() const { return m_tree; }

    VqViewControllerBase *destinationViewController() const { return m_destination; }
    QKDocumentListViewController *documentListViewController() const { return m_documentList; }
    QKPlaceholderViewController *placeholderViewController() const { return m_placeholder; }
    LibrarySettingsViewController *settingsViewController() const { return m_settings; }

private:
    // The QObject parent of every controller made here: the destination view then never
    // releases one of them when it shows another.
    QObject m_owner;
    QPointer<VqView> m_destinationView;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QPointer<LibrarySettingsViewController> m_settings;
    QPointer<QKPlaceholderViewController> m_placeholder;
    QPointer<QKDocumentListViewController> m_documentList;
    QPointer<VqViewControllerBase> m_destination;
    QPointer<QKTreeController> m_tree;
    // A document asked to be selected while no list was there to take it (the first new
    // entry of an empty library): asked again once the list replaces the placeholder.
    QString m_pendingSelection;
    VqNotificationObserver m_observers {QStringLiteral("destination")};
};
