/*
 * Puts one controller at a time into the destination view, chosen by the selected tree node.
 * Selection posts lead to showViewController(), which picks or makes a controller and hands it to
 * setDestinationViewController(), where the view is switched and an outgoing list released. Posts
 * about the document count lead to updatePlaceholder(), which runs the same choice again when the
 * placeholder no longer fits the count. setupManager() has to come before the first node is shown,
 * because the placeholder and settings pointers are null until then.
 */
#include "Tree/Views/destination-view-manager.h"

#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/vq-view.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/Views/qk-placeholder-view-controller.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/Library/Views/library-settings-view-controller.h"
#include "Tree/Views/qk-tree-controller.h"

#include <utility>

namespace {

const QString viewModeKey = QStringLiteral("ViewMode");

// Read afresh at each call, so a changed mode takes effect the next time a node is shown. Values
// other than 1 mean the plain list.
bool wantsTable()
{
    return platform::UserDefaults::standard().integer(viewModeKey) == 1;
}

// The table controller is a kind of list controller, so the static type does not tell them apart.
// A null list gives false.
bool isTable(const QKDocumentListViewController *list)
{
    return qobject_cast<const QKDocumentTableViewController *>(list) != nullptr;
}

// Released once the current event is over (the list may be inside its own call), whole even
// when the manager goes first.
void retire(VqViewControllerBase *controller)
{
    controller->setParent(nullptr);
    controller->deleteLater();
}

} // namespace

// After an early return both weak members stay empty: setupManager() then makes no controllers and
// setDestinationViewController() returns before it changes anything.
DestinationViewManager::DestinationViewManager(VqView *destinationView,
                                               const std::shared_ptr<QKFolvaraLibrary> &library)
{
    if (!library) {
        vqLog().warning(QStringLiteral("#tm DocumentListDestinationManager.init: Library is nil"));
        return;
    }
    if (!destinationView) {
        vqLog().warning(
            QStringLiteral("#tm DocumentListDestinationManager.init: destinationView is nil"));
        return;
    }
    m_destinationView = destinationView;
    m_library = library;
}

DestinationViewManager::~DestinationViewManager()
{
    // After an explicit tearDown() this second run finds null pointers and has no controller left
    // to release.
    tearDown();
}

void DestinationViewManager::setupManager()
{
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if (!library) {
        vqLog().warning(QStringLiteral("#tm DocumentListDestinationManager.setup: Library is nil"));
        return;
    }
    // A repeated call keeps a controller that still exists and makes one only where the pointer is
    // null.
    if (!m_placeholder)
        m_placeholder = new QKPlaceholderViewController(library, &m_owner);
    if (!m_settings) {
        m_settings = new LibrarySettingsViewController(library, &m_owner);
        m_settings->didFinishInit();
    }
}

void DestinationViewManager::startFollowing(QKTreeController *tree)
{
    // The old observers go first, or a second call would handle each post twice. A null tree ends
    // here and so just stops the following.
    m_observers.removeObservers();
    m_tree = tree;
    if (!tree)
        return;
    // Taken at once: the object is a node of the posting tree, alive only during the post.
    m_observers.addObserver(NotificationName::vqDidUpdateTreeNodeSelection, {},
                            [this](const platform::Notification &note) {
                                // The posted address is only compared, never dereferenced; what is
                                // handed on is the tree's own selected node.
                                if (m_tree && note.object && m_tree->selectedNode()
                                    && note.object == m_tree->selectedNode().get())
                                    showViewController(m_tree->selectedNode());
                            });
    m_observers.addObserver(
        NotificationName::vqShouldSelectDocumentByUID,
        platform::NotificationDelivery::onThreadOf(&m_owner),
        [this](const platform::Notification &note) {
            const QVariant uid = note.userInfo.value(NotificationName::objectKey);
            const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
            if (!library
                || !NotificationName::isForLibrary(note.userInfo, library->mainContext().get()))
                return;
            // Kept only while the placeholder is up. A later request replaces an earlier one, and
            // updatePlaceholder() takes it.
            if (m_destination.data() == m_placeholder.data() && uid.typeId() == QMetaType::QString)
                m_pendingSelection = uid.toString();
        });
    // Needs no library check of its own for the switch: updatePlaceholder() reads this library's
    // count and compares it with what is shown.
    m_observers.addObserver(NotificationName::vqDidChangeDocumentCount,
                            platform::NotificationDelivery::onThreadOf(&m_owner),
                            [this](const platform::Notification &) {
                                if (m_tree)
                                    updatePlaceholder(m_tree->selectedNode());
                            });
}

void DestinationViewManager::tearDown()
{
    // Observers stop before anything is dismantled, so that no post makes a new list halfway
    // through.
    m_observers.removeObservers();
    m_tree = nullptr;
    // The view is emptied only if it still shows this manager's controller; one set there by other
    // code stays.
    if (m_destinationView && m_destination
        && m_destinationView->viewController() == m_destination.data())
        m_destinationView->setViewController(nullptr);
    m_destination = nullptr;
    if (QKDocumentListViewController *list = m_documentList) {
        // Cleared before performDeinit(), so code reached from that call finds no list here.
        m_documentList = nullptr;
        list->performDeinit();
        retire(list);
    }
    for (VqViewControllerBase *controller :
         {static_cast<VqViewControllerBase *>(m_settings.data()),
          static_cast<VqViewControllerBase *>(m_placeholder.data())}) {
        if (controller)
            retire(controller);
    }
    m_settings = nullptr;
    m_placeholder = nullptr;
}

void DestinationViewManager::setDestinationViewController(VqViewControllerBase *controller,
                                                          bool clearDocumentListVC)
{
    if (!m_destinationView) {
        vqLog().warning(
            QStringLiteral("#tm DocumentListDestinationManager.init: destinationView is nil"));
        return;
    }
    // Returns before the list is dropped too, so showing the current controller again changes
    // nothing, whatever the flag says.
    if (controller == m_destination.data())
        return;
    // The field is cleared before the view switches, but the list itself is shut down only
    // afterwards, so the view is never left showing a deinitialised list.
    QKDocumentListViewController *oldList = m_documentList;
    if (clearDocumentListVC)
        m_documentList = nullptr;
    // Every controller has the manager's owner as parent, so the view never releases one.
    m_destinationView->setViewController(controller);
    m_destination = controller;
    if (clearDocumentListVC && oldList && oldList != controller) {
        oldList->performDeinit();
        retire(oldList);
    }
}

void DestinationViewManager::showViewController(const QKTreeObjectPtr &node)
{
    vqLog().debug(QStringLiteral("#mainvc doShowViewController ")
                  + (node ? node->description() : QStringLiteral("nil")));
    if (!node) {
        setDestinationViewController(m_placeholder, true);
        return;
    }
    const QString uid = node->uid();
    // Tested before the document count, so the settings can be opened in an empty library.
    if (uid == u"settings") {
        setDestinationViewController(m_settings, true);
        return;
    }
    std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if ((!library || library->count() <= 0) && uid != u"trash" && uid != u"filter/recent") {
        setDestinationViewController(m_placeholder, true);
        return;
    }
    // Reached without a library only for "trash" and "filter/recent"; the destination then stays
    // as it is.
    if (!library) {
        vqLog().warning(
            QStringLiteral("DestinationViewManager.showViewController: Library is nil"));
        return;
    }
    const bool table = wantsTable();
    // The list is reused only if its variant still fits. With a plain list and "ViewMode" now 1,
    // false is compared with true, so a table is made and the plain list released.
    if (m_documentList && isTable(m_documentList) == table) {
        setDestinationViewController(m_documentList, false);
    } else {
        QKDocumentListViewController *list = table
            ? new QKDocumentTableViewController(library, &m_owner)
            : new QKDocumentListViewController(library, &m_owner);
        list->didFinishInit();
        setDestinationViewController(list, true);
        // Assigned only after the switch. Set earlier, the new list would be taken for the old
        // one: the previous list would not be released and the field would end up null.
        m_documentList = list;
    }
    if (m_documentList)
        m_documentList->setNode(node);
}

void DestinationViewManager::updatePlaceholder(const QKTreeObjectPtr &node)
{
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    const bool hasDocuments = library && library->count() > 0;
    const bool showsPlaceholder = m_destination.data() == m_placeholder.data();
    // Equal values mean a mismatch. The first document under the placeholder gives true and true,
    // so the node is shown anew; three documents in a list give true and false, and nothing is
    // switched.
    if (hasDocuments == showsPlaceholder)
        showViewController(node);
    // Taken out whether or not a list can use it, so a request is posted at most once and never
    // turns up at a later change.
    const QString pending = std::exchange(m_pendingSelection, QString());
    if (pending.isEmpty() || !m_documentList || m_destination.data() != m_documentList.data())
        return;
    // Posted anew, so that the list, which exists only now, looks it up as usual.
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        NotificationName::scopedToLibrary(library ? library->mainContext().get() : nullptr,
                                          {{NotificationName::objectKey, pending}}));
}
