/*
 * Judges and takes drops, sets the visible title and answers the undo, redo and title commands,
 * passing the real work to the pasteboard reader and the library's undo manager. A drag is only
 * tested for a supported type while it hovers; its content is read on the drop, with the library
 * the window returns at that moment. The title comes from two values, the document's name and a
 * user default, and either may change first. The undo manager is looked up afresh for each command
 * and not stored.
 */
#include "Library/Views/qk-folvara-window.h"

#include "Database/Pasteboard/pasteboard-helper.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/Views/view-helpers.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/undo-manager.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

const QString undoCommands[] = {QStringLiteral("undo"), QStringLiteral("undo:")};
const QString redoCommands[] = {QStringLiteral("redo"), QStringLiteral("redo:")};

bool isOneOf(const QString &command, const QString (&commands)[2])
{
    return command == commands[0] || command == commands[1];
}

// The toolbar toggle is hidden once for the whole run, the first time it is validated.
bool toolbarToggleHidden = false;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace

QKFolvaraWindow::QKFolvaraWindow(QWidget *parent) : QKWindow(parent)
{
    // Reads the user default into m_titleVisible; until then the member's initial true would apply
    // whatever the user chose.
    doUpdateWindowTitle();
    registerDragTypes();
}

QKFolvaraWindow::~QKFolvaraWindow()
{
    vqLog().debug(QStringLiteral("#deinit QKFolvaraWindow"));
}

void QKFolvaraWindow::setDocumentTitle(const QString &title)
{
    m_documentTitle = title;
    setWindowTitle(m_titleVisible ? title : QString());
}

void QKFolvaraWindow::doUpdateWindowTitle(QObject *sender)
{
    // The postponed call passes no sender and so takes the direct path below; passing it on would
    // postpone again without end. The default is read when the timer fires, so a change made
    // before then still counts.
    if (sender) {
        const QPointer<QKFolvaraWindow> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->doUpdateWindowTitle();
        });
        return;
    }
    m_titleVisible = platform::UserDefaults::standard().boolValue(DefaultsKey::showWindowTitle);
    setWindowTitle(m_titleVisible ? m_documentTitle : QString());
}

void QKFolvaraWindow::registerDragTypes()
{
    setAcceptDrops(true);
}

void QKFolvaraWindow::prepareClose()
{
    vqForceEndEditing(this);
    setAcceptDrops(false);
    if (auto *targets
        = findChild<platform::SupplementalTargets *>(QString(), Qt::FindDirectChildrenOnly))
        for (QObject *target : targets->allObjects())
            targets->removeObject(target);
}

bool QKFolvaraWindow::acceptsDrag(QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    if (PasteboardHelper::containsSupportedType(data))
        return true;
    vqLog().info(QStringLiteral("Unsupported pasteboard types: ")
                 + (data ? data->formats().join(QStringLiteral(", ")) : QString()));
    return false;
}

void QKFolvaraWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends no move events to a widget that ignored the entry, so the entry must get the same
    // answer as a move.
    dragMoveEvent(event);
}

void QKFolvaraWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event)) {
        // The action is fixed to copy instead of taking the source's proposal: a source told
        // "move" may delete its original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void QKFolvaraWindow::dropEvent(QDropEvent *event)
{
    if (PasteboardHelper::shared().read(event->mimeData(), library())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool QKFolvaraWindow::event(QEvent *event)
{
    const bool handled = QKWindow::event(event);
    // The type is tested before the cast, which is valid for key events alone. Posting doesn't
    // consume the key: the base class's result is returned unchanged.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && isModifierKey(static_cast<QKeyEvent *>(event)->key()))
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldUpdateConfirmButton);
    return handled;
}

std::shared_ptr<platform::UndoManager> QKFolvaraWindow::undoManager() const
{
    // Any missing link, be it library, context or manager, gives null, which disables Undo and
    // Redo and makes performing them a no-op.
    const std::shared_ptr<QKFolvaraLibrary> lib = library();
    const std::shared_ptr<platform::ManagedObjectContext> moc = lib ? lib->mainContext() : nullptr;
    return moc ? moc->undoManager() : nullptr;
}

bool QKFolvaraWindow::handlesCommand(const QString &command) const
{
    return command == toggleToolbarShown || command == updateWindowTitle
        || isOneOf(command, undoCommands) || isOneOf(command, redoCommands);
}

bool QKFolvaraWindow::validateCommand(const QString &command, QAction *item) const
{
    // The flag belongs to the process, not the window: the first call that brings an item hides
    // that item, a call without one leaves the flag unset, and later calls just refuse.
    if (command == toggleToolbarShown) {
        if (!toolbarToggleHidden && item) {
            toolbarToggleHidden = true;
            item->setVisible(false);
        }
        return false;
    }
    if (isOneOf(command, undoCommands) || isOneOf(command, redoCommands)) {
        const std::shared_ptr<platform::UndoManager> manager = undoManager();
        if (!manager)
            return false;
        return isOneOf(command, undoCommands) ? manager->canUndo() : manager->canRedo();
    }
    return true;
}

void QKFolvaraWindow::performCommand(const QString &command, QObject *sender)
{
    if (command == updateWindowTitle) {
        doUpdateWindowTitle(sender);
        return;
    }
    // toggleToolbarShown is claimed by handlesCommand() too; it gets this far, matches neither
    // list and does nothing.
    const std::shared_ptr<platform::UndoManager> manager = undoManager();
    if (!manager)
        return;
    if (isOneOf(command, undoCommands))
        manager->undo();
    else if (isOneOf(command, redoCommands))
        manager->redo();
}
