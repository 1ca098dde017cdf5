/*
 * Runs the source list area of a window: it builds the list with the controls below it, carries
 * out the list's commands and answers notifications about selection, progress, titles and item
 * settings. makeSourceListArea() has to come before setupViewVisible(), which joins the window's
 * command targets and starts observing; cleanupViewVisible() and prepareForDestruction() undo
 * this. Buttons and context menu items mostly go by command name through performCommand(), which
 * finds the method in one static table. menuForView() records the clicked row and node for the
 * commands that follow. The item settings popover is a single one, shared by the hosts of all
 * windows.
 */
#include "Tree/Views/qk-source-list-host.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Import/qk-import.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Libs/UI/Views/vq-lazy-text-field.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/Views/qk-outline-view.h"
#include "Tree/Views/qk-settings-popover-view.h"
#include "Tree/Views/qk-source-list-pane.h"
#include "Tree/Views/qk-tree-controller.h"
#include "Tree/source-list-actions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString viewModeKey = QStringLiteral("ViewMode");
constexpr int controlsHeight = 40;

// One slot for the whole process, so opening the settings of another item reuses the popover
// already on screen. The QPointer turns null by itself when the popover is destroyed.
QPointer<platform::Popover> &sharedPopoverSlot()
{
    static QPointer<platform::Popover> popover;
    return popover;
}

bool onMainThread()
{
    return platform::isMainThread();
}

// The node of this tree that `object` (a raw notification object) is; none for a node of
// another window's tree, which the pointer alone cannot tell apart otherwise.
QKTreeObjectPtr nodeInTree(const QKTreeContent &roots, const void *object)
{
    if (!object)
        return nullptr;
    for (const QKTreeObjectPtr &root : roots) {
        // Only addresses are compared and `object` is never dereferenced, so a pointer from
        // another tree is simply not found. The search goes depth first, and the result shares
        // ownership of the node.
        if (root.get() == object)
            return root;
        if (QKTreeObjectPtr found = nodeInTree(root->children, object))
            return found;
    }
    return nullptr;
}

// The mode a view-mode sender carries: a segmented control's segment, else a "tag".
std::optional<int> modeOf(QObject *sender)
{
    if (const auto *segments = qobject_cast<QKSegmentedControl *>(sender))
        return segments->selectedIndex();
    if (sender) {
        // A missing "tag" gives no mode at all, while a tag of 0 is a valid mode. tagOf() below
        // does not make this difference: it returns 0 for a null item and for one without a tag.
        const QVariant tag = sender->property("tag");
        if (tag.isValid())
            return tag.toInt();
    }
    return std::nullopt;
}

int tagOf(const QObject *item)
{
    return item ? item->property("tag").toInt() : 0;
}

void setCheck(QAction *item, bool on)
{
    if (!item)
        return;
    item->setCheckable(true);
    item->setChecked(on);
}

} // namespace

// Pairs a command's name with the method that carries it out; the method receives the sender,
// which may be a menu item, a button or null.
struct QKSourceListHost::CommandEntry
{
    QString command;
    Action action;
};

// The one place where a command is made known. handlesCommand(), performCommand() and the context
// menu all depend on it, so a menu item whose command is not entered here would do nothing when
// chosen. The table is built at the first call and then kept.
const std::vector<QKSourceListHost::CommandEntry> &QKSourceListHost::commandTable()
{
    static const std::vector<CommandEntry> table = {
        {QStringLiteral("doToggleArchive:"), &QKSourceListHost::doToggleArchive},
        {QStringLiteral("doDeleteFromContextMenu:"), &QKSourceListHost::doDeleteFromContextMenu},
        {QStringLiteral("doRenameFromMenu:"), &QKSourceListHost::doRenameFromMenu},
        {QStringLiteral("doAddSender:"), &QKSourceListHost::doAddSender},
        {QStringLiteral("doAddCategory:"), &QKSourceListHost::doAddCategory},
        {QStringLiteral("doAddTag:"), &QKSourceListHost::doAddTag},
        {QStringLiteral("doArchiveContacts:"), &QKSourceListHost::doArchiveContacts},
        {QStringLiteral("doArchiveCategories:"), &QKSourceListHost::doArchiveCategories},
        {QStringLiteral("doArchiveTags:"), &QKSourceListHost::doArchiveTags},
        {QStringLiteral("doShowByDocumentDate:"), &QKSourceListHost::doShowByDocumentDate},
        {QStringLiteral("doShowByPaymentDate:"), &QKSourceListHost::doShowByPaymentDate},
        {QStringLiteral("doJournalView:"), &QKSourceListHost::doJournalView},
        {QStringLiteral("doResetRecentList:"), &QKSourceListHost::doResetRecentList},
        {QStringLiteral("doResetRecentList24h:"), &QKSourceListHost::doResetRecentList24h},
        {QStringLiteral("doEmptyTrash:"), &QKSourceListHost::doEmptyTrash},
        {QStringLiteral("doUpdateViewMode:"), &QKSourceListHost::doUpdateViewMode},
        {QStringLiteral("doShowLibrarySettings:"), &QKSourceListHost::doShowLibrarySettings},
        {QStringLiteral("doToggleArchiveVisibility:"),
         &QKSourceListHost::doToggleArchiveVisibility},
        {QStringLiteral("doStopImport:"), &QKSourceListHost::doStopImportCommand},
    };
    return table;
}

// Derived from commandTable(), so the names this host claims to handle cannot drift from those it
// can perform.
const QStringList &QKSourceListHost::commands()
{
    static const QStringList names = [] {
        QStringList all;
        for (const CommandEntry &entry : commandTable())
            all.append(entry.command);
        return all;
    }();
    return names;
}

QKSourceListHost::QKSourceListHost(std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{ }

QKSourceListHost::~QKSourceListHost() = default;

// Null until makeSourceListArea() has built the pane, and again once the pane is gone; callers
// check for it.
QKTreeController *QKSourceListHost::treeController() const
{
    return m_pane ? &m_pane->treeController() : nullptr;
}

platform::Popover *QKSourceListHost::sharedPopover()
{
    return sharedPopoverSlot();
}

// The widgets belong to `area` through their Qt parents, and the area to `parent`. The host keeps
// pointers to the pane and to the controls that it updates later.
QWidget *QKSourceListHost::makeSourceListArea(QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setObjectName(QStringLiteral("sourceListArea"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    m_pane = new QKSourceListPane(lib, area);
    // Context menu requests of the list arrive at menuForView() through this.
    m_pane->outlineView().setMenuDelegate(this);
    column->addWidget(m_pane, 1);

    // The progress bar and the archived-records switch share the place under the list.
    auto *controls = new QWidget(area);
    controls->setObjectName(QStringLiteral("sourceListControls"));
    controls->setFixedHeight(controlsHeight);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    m_progressIndicator = new QProgressBar(controls);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumHeight(8);
    // doStopImport() fetches this effect through graphicsEffect() to dim the bar while an import
    // is stopping, and sets it back to full opacity afterwards. The bar takes ownership of the
    // effect.
    m_progressIndicator->setGraphicsEffect(new QGraphicsOpacityEffect(m_progressIndicator));
    m_progressIndicator->hide();
    m_progressStop = new QToolButton(controls);
    m_progressStop->setObjectName(QStringLiteral("progressStop"));
    m_progressStop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    m_progressStop->setText(QStringLiteral("✕"));
    m_progressStop->setToolTip(
        vqLocalized(QStringLiteral("import.stop"), QStringLiteral("Stop import")));
    m_progressStop->setAutoRaise(true);
    // Tab goes from the list to the destination; both buttons have menu items and keys.
    m_progressStop->setFocusPolicy(Qt::NoFocus);
    m_progressStop->hide();
    m_archivedButton = new QToolButton(controls);
    m_archivedButton->setObjectName(QStringLiteral("archivedButton"));
    m_archivedButton->setCheckable(true);
    m_archivedButton->setAutoRaise(true);
    m_archivedButton->setFocusPolicy(Qt::NoFocus);
    m_archivedButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_archivedButton->setText(
        vqLocalized(QStringLiteral("sidebar.hideArchived"), QStringLiteral("Hide archived")));
    m_archivedButton->setToolTip(vqLocalized(
        QStringLiteral("sidebar.hideArchivedTip"),
        QStringLiteral("Leave archived contacts, categories and tags out of the list")));
    row->addWidget(m_progressIndicator, 1);
    row->addWidget(m_progressStop);
    row->addWidget(m_archivedButton);
    row->addStretch(0);
    column->addWidget(controls);

    connect(m_progressStop, &QToolButton::clicked, this, [this] { doStopImport(); });
    // The click takes the same way as the menu command, by name, so both end in
    // doToggleArchiveVisibility().
    connect(m_archivedButton, &QToolButton::clicked, this, [this] {
        performCommand(QStringLiteral("doToggleArchiveVisibility:"), m_archivedButton);
    });
    return area;
}

void QKSourceListHost::setupViewVisible()
{
    m_cancelled = false;
    // Without the pane neither the window is joined nor an observer added, so the area has to be
    // built before this runs.
    if (!treeController()) {
        vqLog().error(QStringLiteral("treeController outlet is not connected"));
        return;
    }
    if (QWidget *window = view()->window(); qobject_cast<QKFolvaraWindow *>(window)) {
        platform::SupplementalTargets::of(window)->addObject(this);
        // The window is remembered because the view may sit in another one by the time of leaving;
        // the host must be removed from the same targets it was added to.
        m_joinedWindow = window;
    }
    addObservers();
}

void QKSourceListHost::cleanupViewVisible()
{
    if (m_joinedWindow)
        platform::SupplementalTargets::of(m_joinedWindow)->removeObject(this);
    // Cleared so that a later prepareForDestruction() does not remove the host a second time.
    m_joinedWindow = nullptr;
    removeObservers();
}

// Repeats the steps of cleanupViewVisible(), as the host may be torn down while still visible. The
// base class comes last, after the host has stopped listening.
void QKSourceListHost::prepareForDestruction()
{
    removeObservers();
    if (m_joinedWindow)
        platform::SupplementalTargets::of(m_joinedWindow)->removeObject(this);
    vqLog().debug(QStringLiteral("#deinit ") + QString::fromLatin1(metaObject()->className()));
    VqViewController::prepareForDestruction();
}

void QKSourceListHost::addObservers()
{
    m_cancelled = false;
    // The pane is started before the library is looked at, so it runs even when the host itself
    // then has nothing to observe.
    if (m_pane)
        m_pane->start();
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!lib) {
        vqLog().warning(QStringLiteral("addObservers: Library is nil"));
        return;
    }
    // Dropping the earlier registrations first makes a repeated call harmless; otherwise each
    // notification would be handled twice.
    m_observers.removeObservers();
    const auto queued = platform::NotificationDelivery::onThreadOf(this);
    // The context serves only as a mark of the library, to pass over selections meant for another
    // one. As a raw pointer it does not keep the context alive.
    const void *scope = lib->mainContext().get();
    m_observers.addObserver(NotificationName::vqShouldSelectTreeNode, queued,
                            [this, scope](const platform::Notification &note) {
                                if (NotificationName::isForLibrary(note.userInfo, scope))
                                    handleSelectTreeNodeWithUID(
                                        note.userInfo.value(NotificationName::objectKey));
                            });
    m_observers.addObserver(NotificationName::vqShouldUpdateProgressUI, queued,
                            [this](const platform::Notification &note) {
                                const QVariant object
                                    = note.userInfo.value(NotificationName::objectKey);
                                // A progress note that carries anything but a map is ignored.
                                if (object.typeId() == QMetaType::QVariantMap)
                                    handleProgress(object.toMap());
                            });
    // These two carry a node by pointer: taken at once, while the node surely lives.
    m_observers.addObserver(NotificationName::vqSetTreeNodeTitle, {},
                            [this](const platform::Notification &note) {
                                // These observers run in the thread of the sender, and the
                                // handlers work on the tree and on widgets. A note from another
                                // thread is therefore dropped; queueing it instead could deliver a
                                // pointer to a node that is gone.
                                if (onMainThread())
                                    handleSetTreeNodeTitle(note.object);
                            });
    m_observers.addObserver(NotificationName::vqShowTreeItemPopover, {},
                            [this](const platform::Notification &note) {
                                if (onMainThread())
                                    handleShowTreeItemPopover(note);
                            });
    updateArchivedButton();
}

void QKSourceListHost::removeObservers()
{
    m_observers.removeObservers();
    if (m_pane)
        m_pane->stop();
}

void QKSourceListHost::updateArchivedButton()
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const auto local = lib ? lib->settingsLocal() : nullptr;
    if (m_archivedButton)
        m_archivedButton->setChecked(local && local->lShowArchived());
}

// --- commands

bool QKSourceListHost::handlesCommand(const QString &command) const
{
    return commands().contains(command);
}

// Does two things at once: the result says whether the command is available, and for commands that
// stand for a state the item's check mark is set as a side effect. `item` may be null when only
// the answer is wanted. Names not listed here, including unknown ones, count as available.
bool QKSourceListHost::validateCommand(const QString &command, QAction *item) const
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<SettingsSchema> settings = lib ? lib->settingsShare() : nullptr;
    // A new record can be added only while its section is switched on in the shared settings;
    // without settings the three commands are off.
    if (command == u"doAddSender:")
        return settings && settings->sShowContact();
    if (command == u"doAddCategory:")
        return settings && settings->sShowCategory();
    if (command == u"doAddTag:")
        return settings && settings->sShowTag();
    // The item whose tag equals the stored value gets the mark: with sJournalViewPerYear() at 3,
    // that is the item tagged 3. The recent list and date items below form pairs in which exactly
    // one is checked. Without settings these are "doResetRecentList24h:" and
    // "doShowByDocumentDate:", the same as for a stored 0 and false.
    if (command == u"doJournalView:")
        setCheck(item, tagOf(item) == (settings ? settings->sJournalViewPerYear() : 0));
    else if (command == u"doUpdateViewMode:")
        setCheck(item, tagOf(item) == platform::UserDefaults::standard().integer(viewModeKey));
    else if (command == u"doResetRecentList:")
        setCheck(item, settings && settings->sImportDateRecent() != 0);
    else if (command == u"doResetRecentList24h:")
        setCheck(item, !settings || settings->sImportDateRecent() == 0);
    else if (command == u"doShowByDocumentDate:")
        setCheck(item, !settings || !settings->sPaymentDateSignificant());
    else if (command == u"doShowByPaymentDate:")
        setCheck(item, settings && settings->sPaymentDateSignificant());
    else if (command == u"doToggleArchiveVisibility:") {
        const auto local = lib ? lib->settingsLocal() : nullptr;
        setCheck(item, local && local->lShowArchived());
    }
    return true;
}

// A command that is not in the table is ignored without a message; callers that need to know ask
// handlesCommand() first.
void QKSourceListHost::performCommand(const QString &command, QObject *sender)
{
    for (const CommandEntry &entry : commandTable()) {
        if (entry.command == command) {
            (this->*entry.action)(sender);
            return;
        }
    }
}

void QKSourceListHost::doToggleArchive(QObject *)
{
    const QKTreeObjectPtr node = selectedNodeFromContextMenu();
    if (!node || !node->hasOwnUid())
        return;
    // The record is addressed by uid, and the new state is worked out from the record itself at
    // the time of the change, so a node that is out of date cannot turn the toggle the wrong way.
    sourcelist::changeRecord(library().get(), node->uid(), [](BaseSchema &record) {
        record.setVqIsArchived(!record.vqIsArchived());
    });
}

void QKSourceListHost::doDeleteFromContextMenu(QObject *)
{
    const QKTreeObjectPtr node = selectedNodeFromContextMenu();
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    if (!node || !node->hasOwnUid() || !lib || !lib->core())
        return;
    // The uid is copied because the question stays open while the event loop runs. The tree may be
    // rebuilt meanwhile, and the record is looked up again by this uid when the answer comes.
    const QString uid = node->uid();
    const std::shared_ptr<BaseSchema> record = sourcelist::recordOf(lib.get(), uid);
    if (!record)
        return;
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    if (!window || !window->isVisible()) {
        // Deleting without the user's answer would lose the record's link on every document.
        vqLog().warning(logTag() + QStringLiteral(" delete not carried out: no window to ask in"));
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, QString(),
                                  vqLocalizedFormat(QStringLiteral("dialog.deleteMessage"),
                                                    {record->title().value_or(QString())}),
                                  QMessageBox::NoButton, window);
    alert->setObjectName(QStringLiteral("deleteAlert"));
    // The alert outlives this method and deletes itself when closed, so nothing here may hold on
    // to it without a guard.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm
        = alert->addButton(vqLocalized(QStringLiteral("Delete")), QMessageBox::DestructiveRole);
    alert->addButton(vqLocalized(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    const QPointer<QKSourceListHost> self(this);
    const QPointer<QPushButton> confirmButton(confirm);
    // The raw `alert` can be used here because it is itself sending the signal and is therefore
    // still alive. Cancel and Escape leave through this check.
    connect(alert, &QMessageBox::finished, this, [self, alert, confirmButton, uid] {
        if (!confirmButton || alert->clickedButton() != confirmButton)
            return;
        // The deletion waits until the alert has finished closing. The timer hangs on the
        // application, not on the host, so the host has to be checked again before use.
        QTimer::singleShot(0, qApp, [self, uid] {
            if (!self)
                return;
            sourcelist::changeRecord(self->library().get(), uid,
                                     [](BaseSchema &record) { record.setVqIsDeleted(true); });
        });
    });
    // open() returns at once, unlike exec(), and blocks only this window. Listeners of
    // deleteAlertShown() therefore get an alert that is on screen and not yet answered.
    alert->open();
    Q_EMIT deleteAlertShown(alert);
}

void QKSourceListHost::doRenameFromMenu(QObject *)
{
    QKTreeController *tree = treeController();
    const QKTreeObjectPtr node = selectedNodeFromContextMenu();
    // menuForView() counts the top row as 0 and uses -1 for a click beside the nodes; neither can
    // be renamed from here.
    if (!tree || m_contextRow < 1 || !node)
        return;
    // The row is found anew by uid, since rows may have moved between opening the menu and
    // choosing the item.
    tree->becomeFirstResponderAtRow(tree->indexForUID(node->uid()));
}

// Shared by the three commands for new records. If the library has no context or no record comes
// back, nothing is saved and the tree is left as it was.
void QKSourceListHost::addRecord(QStringView entityName)
{
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const auto moc = lib ? lib->mainContext() : nullptr;
    if (!moc)
        return;
    const std::optional<QString> uid = sourcelist::addRecord(lib.get(), entityName);
    if (!uid)
        return;
    if (QKTreeController *tree = treeController()) {
        // Both wishes are set before the save, so they are already in place for any tree update
        // the save brings about: the new row can then be selected and opened for typing its name.
        tree->setNextActivateEditing(true);
        tree->setNextUIDToBeSelected(uid);
    }
    vqSaveAndHandleError(*moc);
}

void QKSourceListHost::doAddSender(QObject *)
{
    addRecord(u"ContactSchema");
}

void QKSourceListHost::doAddCategory(QObject *)
{
    addRecord(u"CategorySchema");
}

void QKSourceListHost::doAddTag(QObject *)
{
    addRecord(u"TagSchema");
}

namespace {

void archiveLater(const std::shared_ptr<QKFolvaraLibrary> &library,
                  sourcelist::EmptyRecordKind kind)
{
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc)
        return;
    // The block shares ownership of the context and captures neither host nor library, so it does
    // not depend on the window still being open when it runs.
    moc->perform([moc, kind] { sourcelist::archiveEmptyRecords(*moc, kind); });
}

} // namespace

void QKSourceListHost::doArchiveContacts(QObject *)
{
    archiveLater(library(), sourcelist::EmptyRecordKind::contacts);
}

void QKSourceListHost::doArchiveCategories(QObject *)
{
    archiveLater(library(), sourcelist::EmptyRecordKind::categories);
}

void QKSourceListHost::doArchiveTags(QObject *)
{
    archiveLater(library(), sourcelist::EmptyRecordKind::tags);
}

void QKSourceListHost::doShowByDocumentDate(QObject *)
{
    sourcelist::setPaymentDateSignificant(library().get(), false);
}

void QKSourceListHost::doShowByPaymentDate(QObject *)
{
    sourcelist::setPaymentDateSignificant(library().get(), true);
}

void QKSourceListHost::doJournalView(QObject *sender)
{
    // Only a menu item is accepted, because the period is read from its "tag"; another kind of
    // sender would pass as 0 and overwrite the setting.
    if (!qobject_cast<QAction *>(sender))
        return;
    sourcelist::setJournalViewPerYear(library().get(), tagOf(sender));
}

void QKSourceListHost::doResetRecentList(QObject *)
{
    sourcelist::resetRecentList(library().get(), false);
}

void QKSourceListHost::doResetRecentList24h(QObject *)
{
    sourcelist::resetRecentList(library().get(), true);
}

void QKSourceListHost::doEmptyTrash(QObject *sender)
{
    // With no library there is no trash to empty, and the command is not passed on.
    if (!library())
        return;
    // The library's own command asks first and empties the trash.
    platform::CommandRouter::shared().perform(QStringLiteral("doTrashDeletePermanentlyAll:"),
                                              sender, isViewLoaded() ? view()->window() : nullptr);
}

void QKSourceListHost::doUpdateViewMode(QObject *sender)
{
    // The sender is either a segmented control or an object with a "tag"; with neither there is no
    // mode to store, so the present one is kept.
    const std::optional<int> mode = modeOf(sender);
    if (!mode) {
        vqLog().warning(logTag() + QStringLiteral(" doUpdateViewMode: Unknown sender type"));
        return;
    }
    setViewMode(*mode);
}

// The mode is stored first and shown second. Without a tree it is only stored, and
// validateCommand() reads the same key for the check marks.
void QKSourceListHost::setViewMode(int mode)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.set(viewModeKey, mode);
    defaults.synchronize();
    QKTreeController *tree = treeController();
    if (!tree)
        return;
    // From the settings page the selection first moves to "all", so that the new mode has a list
    // to act on. The selected node is asked for again below, as it may have changed here.
    if (tree->selectedNode() && tree->selectedNode()->uid() == u"settings")
        tree->selectNodeByUID(QStringLiteral("all"));
    doShowViewControllerFor(tree->selectedNode());
}

void QKSourceListHost::doShowLibrarySettings(QObject *)
{
    // Goes out as an ordinary selection request, which the observer in addObservers() receives and
    // hands to handleSelectTreeNodeWithUID().
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectTreeNode, nullptr,
        {{NotificationName::objectKey, QStringLiteral("settings")}});
}

void QKSourceListHost::doToggleArchiveVisibility(QObject *)
{
    const std::optional<bool> shown = sourcelist::toggleArchiveVisibility(library().get());
    if (!shown)
        return;
    // The button takes the state that was stored instead of being flipped, so it is also right
    // when the command came from a menu and the button was not clicked.
    if (m_archivedButton)
        m_archivedButton->setChecked(*shown);
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldUpdateTree);
}

void QKSourceListHost::doStopImportCommand(QObject *)
{
    doStopImport();
}

// --- progress

void QKSourceListHost::handleProgress(const QVariantMap &progress)
{
    if (!m_progressIndicator)
        return;
    // Reads one number from the map. A missing key or a value that is no number gives 0, and so
    // does a string, even one such as "5" that could be converted.
    const auto number = [&](const char *key) {
        const QVariant value = progress.value(QString::fromLatin1(key));
        bool ok = false;
        const double result = value.toDouble(&ok);
        return ok && value.typeId() != QMetaType::QString ? result : 0.0;
    };
    const double max = number("max");
    const double value = number("value");
    // Reaching the maximum ends the display. An empty map gives 0 for both numbers and so counts
    // as finished too, which hides the bar.
    const bool finished = max <= value;
    // The bar only shows that something is going on while an import is stopping, before the first
    // step is done, or when there is just one step. A range from 0 to 0 is Qt's way to ask for
    // this.
    const bool indeterminate = m_cancelled || value == 0 || max == 1;
    if (indeterminate) {
        m_progressIndicator->setRange(0, 0);
    } else {
        // The bar counts in thousandths, so fractions show too.
        m_progressIndicator->setRange(0, 1000);
        // With a value of 2 out of 8 the bar stands at 250 of 1000, with 1 out of 3 at 333. The
        // test of `max` keeps the division from running with zero, as in a note with value 5 and
        // max 0.
        m_progressIndicator->setValue(max > 0 ? static_cast<int>(1000 * value / max) : 0);
    }
    m_progressIndicator->setHidden(finished);
    // The archived switch gives way to the bar while an import runs and returns at its end. The
    // stop button also stays away after a stop has been asked for, although the bar is still
    // there.
    m_archivedButton->setHidden(!finished);
    m_progressStop->setHidden(m_cancelled || finished);
}

void QKSourceListHost::doStopImport()
{
    // Set before the import is told to stop: progress notes that still arrive then keep the bar
    // indeterminate and do not bring the stop button back.
    m_cancelled = true;
    m_progressStop->hide();
    if (auto *effect
        = qobject_cast<QGraphicsOpacityEffect *>(m_progressIndicator->graphicsEffect()))
        effect->setOpacity(0.5);
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<QKImport> import = lib ? lib->importModule() : nullptr;
    if (!import)
        return;
    // Stopping may take longer than the window lives, so the callback holds only a guarded
    // pointer.
    const QPointer<QKSourceListHost> self(this);
    import->stopAll([self] {
        // The callback may come from another thread. Through the application object the widget
        // work is moved to the main thread, and only there are the host and its bar checked.
        QMetaObject::invokeMethod(qApp, [self] {
            if (!self || !self->m_progressIndicator)
                return;
    self->m_progressIndicator->hide();
    self->m_archivedButton->show();
    self->m_progressStop->setHidden(self->m_progressIndicator->isHidden());
    if (auto *effect
        = qobject_cast<QGraphicsOpacityEffect *>(self->m_progressIndicator->graphicsEffect()))
        effect->setOpacity(1.0);
    // From here on the progress of a new import is shown in full again, with numbers and a stop
    // button.
    self->m_cancelled = false;
});
});
}

// --- selection, titles

void QKSourceListHost::handleSelectTreeNodeWithUID(const QVariant &object)
{
    QKTreeController *tree = treeController();
    // The request has to carry a uid as a string; any other type is ignored.
    if (!tree || object.typeId() != QMetaType::QString)
        return;
    const QString uid = object.toString();
    // A node that is already selected is not selected again, so a repeated request has no further
    // effect.
    if (tree->selectedNode() && tree->selectedNode()->uid() == uid)
        return;
    tree->selectNodeByUID(uid);
}

void QKSourceListHost::handleSetTreeNodeTitle(const void *object)
{
    QKTreeController *tree = treeController();
    if (!tree)
        return;
    const QKTreeObjectPtr node = nodeInTree(tree->content(), object);
    if (!node)
        return; // another window's node: its own host writes it
    // The title goes from the node to the record, not the other way round: the node already has
    // the new text when the notification is sent.
    sourcelist::setRecordTitleFromNode(library().get(), node.get());
}

// --- context menu

QMenu *QKSourceListHost::menuForView(QWidget *view, QContextMenuEvent *event)
{
    auto *outline = qobject_cast<QKOutlineView *>(view);
    QKTreeController *tree = treeController();
    if (!outline || !event || !tree)
        return nullptr;
    const QModelIndex index = outline->indexAt(event->pos());
    // A click on a row outside the selection selects that row alone, while a click inside the
    // selection leaves it as it is.
    if (index.isValid() && !outline->selectionModel()->isRowSelected(index.row(), index.parent()))
        outline->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // index.row() counts only among siblings, so the row in the visible list is found by walking
    // upwards. With two visible rows above the clicked one the count goes from 0 to 2; a click on
    // no row leaves -1.
    int row = -1;
    if (index.isValid()) {
        row = 0;
        for (QModelIndex above = outline->indexAbove(index); above.isValid();
             above = outline->indexAbove(above))
            ++row;
    }
    m_contextRow = row;

    auto *menu = new QMenu(outline);
    // The caller gets a menu that deletes itself when closed; its actions are its children and go
    // with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *window = qobject_cast<QKFolvaraWindow *>(outline->window()))
        window->setAllowContinuity(false);
    QKTreeObject *raw = QKTreeController::nodeForIndex(index);
    // The index holds a plain pointer; taking shared ownership keeps the node alive while the menu
    // is put together.
    const QKTreeObjectPtr node = raw ? raw->shared_from_this() : nullptr;
    m_contextNode = node;
    // The menu returned here is empty, not null. Null is kept for calls that do not come from the
    // outline view or have no event or tree.
    if (!node) {
        m_contextRow = -1; // the margin under the last row holds no node either
        return menu;
    }

    const auto add = [&](const char *title, const char *command, std::optional<int> tag = {}) {
        auto *item = new QAction(vqLocalized(QString::fromLatin1(title)), menu);
        const QString name = QString::fromLatin1(command);
        // The tag has to be in place before validateCommand() is called, which reads it to decide
        // on the check mark.
        if (tag)
            item->setProperty("tag", *tag);
        item->setEnabled(validateCommand(name, item));
        // Name and item are copied into the connection, because it is used long after `add` and
        // its references have gone. The item is passed on as sender, so doJournalView() can read
        // the tag from it.
        connect(item, &QAction::triggered, this,
                [this, name, item] { performCommand(name, item); });
        menu->addAction(item);
    };
    const QString uid = node->uid();
    // The blocks from here on are independent and can add up. A contact with an editable title
    // gets Archive, Rename and Delete, then a separator, "New Contact", another separator and
    // "Archive empty contacts".
    if (uid == u"trash")
        add("Empty Trash", "doEmptyTrash:");
    if (uid == u"filter/recent") {
        add("Reset List", "doResetRecentList:");
        add("Last 24h group", "doResetRecentList24h:");
    }
    if (node->editableTitle) {
        // The wording follows the record's present state. If no record is found, only this entry
        // is left out.
        if (const auto record = sourcelist::recordOf(library().get(), uid))
            add(record->vqIsArchived() ? "Unarchive" : "Archive", "doToggleArchive:");
        add("Rename", "doRenameFromMenu:");
        add("Delete", "doDeleteFromContextMenu:");
        menu->addSeparator();
    }
    // The slash belongs to the test: "journal/2020" matches, while a uid that merely begins with
    // the same letters does not.
    if (uid == u"journal" || uid.startsWith(u"journal/")) {
        add("Show by document date", "doShowByDocumentDate:");
        add("Show by payment date", "doShowByPaymentDate:");
        menu->addSeparator();
        // The number becomes the item's tag. doJournalView() stores it as the setting, and
        // validateCommand() compares it with the stored one, so the two have to use the same
        // values.
        static const std::pair<const char *, int> periods[] = {{"Month", 1},
                                                               {"Quarter", 3},
                                                               {"Trimester", 4},
                                                               {"Semester", 6},
                                                               {"s.journalPerWeek", 52}};
        for (const auto &[title, tag] : periods)
            add(title, "doJournalView:", tag);
    }
    const QKTreeObject::Kind kind = node->kind();
    // The entries appear on the section's own node as well as on each single contact; categories
    // and tags below follow the same pattern.
    if (uid == u"contacts" || kind == QKTreeObject::Kind::contact) {
        add("New Contact", "doAddSender:");
        menu->addSeparator();
        add("Archive empty contacts", "doArchiveContacts:");
    }
    if (uid == u"categories" || kind == QKTreeObject::Kind::category) {
        add("New Category", "doAddCategory:");
        menu->addSeparator();
        add("Archive empty categories", "doArchiveCategories:");
    }
    if (uid == u"tags" || kind == QKTreeObject::Kind::tag) {
        add("New Tag", "doAddTag:");
        menu->addSeparator();
        add("Archive empty tags", "doArchiveTags:");
    }
    return menu;
}

// --- item settings popover

void QKSourceListHost::closeSharedPopover()
{
    if (platform::Popover *popover = sharedPopoverSlot()) {
        // The slot is emptied before close(), so that anything reacting to the closing already
        // finds no shared popover. The didClose handler may ask for deletion as well; Qt allows
        // deleteLater() to be called twice.
        sharedPopoverSlot() = nullptr;
        popover->close();
        popover->deleteLater();
    }
}

void QKSourceListHost::handleShowTreeItemPopover(const platform::Notification &note)
{
    // A notification without a node is the request to close whatever item popover is open.
    if (!note.object) {
        closeSharedPopover();
        return;
    }
    QKTreeController *tree = treeController();
    // Every window's host receives the notification, but only the one whose tree holds the node
    // goes on. For the others the cast of a null pointer gives null and they leave below.
    const QKTreeObjectPtr node = tree ? nodeInTree(tree->content(), note.object) : nullptr;
    const auto *destination = dynamic_cast<const QKDragDestinationTreeObject *>(node.get());
    if (!destination || !destination->hasPopover() || !isViewLoaded())
        return;
    const QVariant button = note.userInfo.value(QStringLiteral("sender"));
    // The rectangle is optional and is taken only if it really is a QRect; without it the popover
    // is placed by a default further down.
    const std::optional<QRect> sender = button.typeId() == QMetaType::QRect
        ? std::optional<QRect>(button.toRect())
        : std::nullopt;
    const QPointer<QKSourceListHost> self(this);
    // Opening waits for the next pass of the event loop. The lambda shares ownership of the node,
    // so its uid can still be read then, and the record is looked up only at that moment because
    // it may have been removed.
    QTimer::singleShot(0, this, [self, node, sender] {
        if (!self)
            return;
        const std::shared_ptr<BaseSchema> record
            = sourcelist::recordOf(self->library().get(), node->uid());
        if (!record)
            return;
        QWidget *host = self->view();
        QPointer<platform::Popover> popover = sharedPopoverSlot();
        if (!popover) {
            popover = new platform::Popover(host->window());
            popover->setObjectName(QStringLiteral("itemPopover"));
            sharedPopoverSlot() = popover;
            QObject::connect(popover.data(), &platform::Popover::didClose, popover.data(),
                             [popover] {
                                 // The slot is cleared only if it still holds this popover; a
                                 // newer one opened in the meantime must stay.
                                 if (sharedPopoverSlot() == popover)
                                     sharedPopoverSlot() = nullptr;
                                 if (popover)
                                     popover->deleteLater();
                             });
        }
        auto *content = new QKSettingsPopoverView(record, popover);
        // Guarded, because the popover can be deleted before the panel's button is pressed. Both
        // OK and the end of Archive or Delete come through here.
        content->closeAction = [popover] {
            if (popover)
                popover->close();
        };
        // A popover that is being reused still has the panel of the previous item. It is deleted
        // later and not at once, since one of its own handlers could still be running.
        if (QWidget *old = popover->contentWidget())
            old->deleteLater();
        popover->setContentWidget(content);
        content->adjustSize();
        // Without a button to point at, the popover is aimed at a spot near the right edge,
        // halfway down: in a view of 600 by 400 this is a square of 50 at 500, 175.
        QRect anchor(host->width() - 100, host->height() / 2 - 25, 50, 50);
        if (sender && self->m_pane) {
            const QWidget *viewport = self->m_pane->outlineView().viewport();
            // The sender's rectangle is in coordinates of the list's viewport, while
            // showRelativeTo() is given the host view, so the corner is converted and the size
            // kept.
            anchor = QRect(viewport->mapTo(host, sender->topLeft()), sender->size());
        }
        popover->showRelativeTo(anchor, host, Qt::RightEdge);
        // A record that cannot be edited has no title field and so nothing to focus. The focus is
        // set after showing the popover, so that the user can type at once.
        if (content->titleField())
            content->titleField()->setFocus(Qt::PopupFocusReason);
    });
}
