#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Platform/AppKit/command-router.h"
#include "Tree/Views/qk-source-list-pane.h"
#include "TreeObjects/qk-tree-object.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QKOutlineView;
class QKTreeController;
class QMessageBox;
#include <QProgressBar>
#include <QToolButton>

namespace platform {
class Popover;
}

// The source list with its import progress and archived-records switch, and every command of
// the source list, for both window layouts: the classic window's main controller and the split
// layout's sidebar derive from it, so each command has one body. While its view is visible the
// host keeps the tree current, observes the source-list notifications, joins the library
// window's supplemental targets (menu commands reach it while another pane has the focus) and
// answers the outline's context menu.
//
// The item settings popover is one for the whole application; a second row's popover replaces
// the first one's content. Main thread.
class QKSourceListHost : public VqViewController,
                         public platform::CommandTarget,
                         public QKMenuDelegate
{
    Q_OBJECT
public:
    explicit QKSourceListHost(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                              QObject *parent = nullptr);
    ~QKSourceListHost() override;

    QKSourceListPane *sourceList() const { return m_pane; }
    QKTreeController *treeController() const;
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QToolButton *progressStop() const { return m_progressStop; }
    QToolButton *archivedButton() const { return m_archivedButton; }
    bool cancelled() const { return m_cancelled; }
    QKTreeObjectPtr selectedNodeFromContextMenu() const { return m_contextNode.lock(); }
    int selectedRowFromContextMenu() const { return m_contextRow; }
    // The item settings popover while it is open.
    static platform::Popover *sharedPopover();

    // The commands of the source list, each with its selector name ("doAddTag:").
    static const QStringList &commands();
    bool handlesCommand(const QString &command) const override;
    // Enables the item and sets its check mark; reads the settings, writes nothing.
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    QMenu *menuForView(QWidget *view, QContextMenuEvent *event) override;

    // Shows the destination for a node anew (after a view-mode change).
    virtual void doShowViewControllerFor(const QKTreeObjectPtr &node) = 0;

    // The import progress numbers of "vq_shouldUpdateProgressUI".
    void handleProgress(const QVariantMap &progress);
    void doStopImport();
    void handleSelectTreeNodeWithUID(const QVariant &object);

Q_SIGNALS:
    // The delete alert of the context menu is up (tests answer it).
    void deleteAlertShown(QMessageBox *alert);

protected:
    // The source list above the progress and archived-records controls.
    QWidget *makeSourceListArea(QWidget *parent);
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void prepareForDestruction() override;
    // The observations of the host; subclasses add theirs after calling it.
    virtual void addObservers();
    virtual void removeObservers();
    VqNotificationObserver &observers() { return m_observers; }
    // The log tag of the layout ("#mainvc", "#sidebar").
    virtual QString logTag() const = 0;

private:
    using Action = void (QKSourceListHost::*)(QObject *sender);
    struct CommandEntry;
    static const std::vector<CommandEntry> &commandTable();

    void doToggleArchive(QObject *sender);
    void doDeleteFromContextMenu(QObject *sender);
    void doRenameFromMenu(QObject *sender);
    void doAddSender(QObject *sender);
    void doAddCategory(QObject *sender);
    void doAddTag(QObject *sender);
    void addRecord(QStringView entityName);
    void doArchiveContacts(QObject *sender);
    void doArchiveCategories(QObject *sender);
    void doArchiveTags(QObject *sender);
    void doShowByDocumentDate(QObject *sender);
    void doShowByPaymentDate(QObject *sender);
    void doJournalView(QObject *sender);
    void doResetRecentList(QObject *sender);
    void doResetRecentList24h(QObject *sender);
    void doEmptyTrash(QObject *sender);
    void doUpdateViewMode(QObject *sender);
    void doShowLibrarySettings(QObject *sender);
    void doToggleArchiveVisibility(QObject *sender);
    void doStopImportCommand(QObject *sender);
    void setViewMode(int mode);

    void handleSetTreeNodeTitle(const void *object);
    void handleShowTreeItemPopover(const platform::Notification &note);
    void closeSharedPopover();
    void updateArchivedButton();

    QPointer<QKSourceListPane> m_pane;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QToolButton> m_progressStop;
    QPointer<QToolButton> m_archivedButton;
    std::weak_ptr<QKTreeObject> m_contextNode;
    int m_contextRow = 0;
    bool m_cancelled = false;
    bool m_joinedTargets = false;
    QPointer<QWidget> m_joinedWindow;
    VqNotificationObserver m_observers {QStringLiteral("sourceListHost")};
};
