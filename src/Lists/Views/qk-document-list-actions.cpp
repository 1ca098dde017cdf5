/*
 * Turns command strings such as doTrash: into work on the document list, and offers the same
 * strings through a context menu, a share menu and a few keys. validateCommand gathers the list's
 * present state in ruleInput and asks the menu rules; performCommand tries the string as a sort
 * field and then looks it up in a static table of lambdas. The object keeps no documents: it reads
 * and changes the list through the callbacks in m_list. The row of the last context menu click is
 * shared by the rules and by merge, so menuForView records it before it hands out the menu.
 */
#include "Lists/Views/qk-document-list-actions.h"

#include "Export/Views/qk-report-controller.h"
#include "Export/Views/qk-report.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/modifier-keys.h"
#include "Lists/document-creation-actions.h"
#include "Lists/document-file-actions.h"
#include "Lists/document-merge.h"
#include "Lists/document-print.h"
#include "Lists/document-share.h"
#include "Lists/document-sort-fields.h"
#include "Lists/document-state-actions.h"
#include "Lists/document-trash-actions.h"
#include "TreeObjects/qk-tree-object.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

namespace {

using Actions = QKDocumentListActions;
using Perform = std::function<void(Actions &, QObject *sender)>;

// The commands whose work the list controller does itself; the rules still enable them.
const QStringList &controllerCommands()
{
    // handlesCommand answers false for these, so a caller that asks it first, as the list
    // controller does, goes on to its own branches for copy: and the two moves.
    static const QStringList own {"copy:", "doMoveUp:", "doMoveDown:", "doShowSupportForm:"};
    return own;
}

// Maps a command to its work. The sort field commands have no entry, because performCommand asks
// fieldForCommand about a command before it looks here.
const QHash<QString, Perform> &performers()
{
    using State = QKDocumentStateActions;
    // Built on the first call and shared by all instances, so each lambda is handed the acting
    // object instead of capturing one.
    static const QHash<QString, Perform> table {
        {"doConfirm:",
         [](Actions &a, QObject *) {
             // The key is read when the command runs, not when the menu opened, so holding it
             // while choosing the item is what counts. The result takes the place of the plain
             // true that doConfirmAndPaid: passes.
             State::confirm(a, State::confirmMarksPaid(a.library().get(), vqIsOptionKeyDown()));
         }},
        {"doConfirmAndPaid:", [](Actions &a, QObject *) { State::confirm(a, true); }},
        {"doUnconfirm:", [](Actions &a, QObject *) { State::unconfirm(a); }},
        {"doFlag:", [](Actions &a, QObject *) { State::flag(a); }},
        {"doMenuCredit:", [](Actions &a, QObject *) { State::setKind(a, State::Kind::credit); }},
        {"doMenuDebit:", [](Actions &a, QObject *) { State::setKind(a, State::Kind::debit); }},
        {"doMenuDocument:",
         [](Actions &a, QObject *) { State::setKind(a, State::Kind::document); }},
        {"doMenuPaid:", [](Actions &a, QObject *) { State::markPaid(a, false); }},
        {"doMenuPaidToday:", [](Actions &a, QObject *) { State::markPaid(a, true); }},
        {"doNewEntry:",
         [](Actions &a, QObject *) { QKDocumentCreationActions::newEntry(a, a.node()); }},
        {"doDuplicateEntry:",
         [](Actions &a, QObject *) { QKDocumentCreationActions::duplicate(a); }},
        {"doExport:", [](Actions &a, QObject *) { QKDocumentFileActions::exportDocuments(a); }},
        {"doReport:",
         [](Actions &a, QObject *) {
             // The report of what the list offers: the selection, else every listed document.
             if (const auto report = QKReport::of(a.library()))
                 report->showReport(a.activeRecords(), qobject_cast<QWidget *>(a.window()));
         }},
        {"doMenuOpenFiles:", [](Actions &a, QObject *) { QKDocumentFileActions::openFiles(a); }},
        {"doMenuOpenOriginalFiles:",
         [](Actions &a, QObject *) { QKDocumentFileActions::openOriginalFiles(a); }},
        {"doMenuOpenOriginalSourceFiles:",
         [](Actions &a, QObject *) { QKDocumentFileActions::openSources(a); }},
        {"doMenuShowOriginalSourceFiles:",
         [](Actions &a, QObject *) { QKDocumentFileActions::showSources(a); }},
        {"doMergeDocuments:",
         [](Actions &a, QObject *) { QKDocumentMerge::mergeDocuments(a, a.clickedDocument()); }},
        {"doPrint:", [](Actions &a, QObject *) { QKDocumentPrint::print(a, false, false); }},
        {"doPrintDocuments:",
         [](Actions &a, QObject *) { QKDocumentPrint::print(a, false, false); }},
        {"doPrintDuplex:", [](Actions &a, QObject *) { QKDocumentPrint::print(a, false, true); }},
        {"doPrintDocumentsDuplex:",
         [](Actions &a, QObject *) { QKDocumentPrint::print(a, false, true); }},
        {"doPrintFormatted:",
         [](Actions &a, QObject *) { QKDocumentPrint::print(a, true, false); }},
        {"doPrintFormattedDuplex:",
         [](Actions &a, QObject *) { QKDocumentPrint::print(a, true, true); }},
        {"doShare:",
         [](Actions &a, QObject *sender) {
             // A sender that is a widget gets the menu at its lower left corner: for a button 24
             // pixels high that is its own point (0, 24), mapped to the screen. Any other sender,
             // a null one included, falls back to the mouse position.
             const auto *anchor = qobject_cast<QWidget *>(sender);
             a.showShareMenu(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height()))
                                    : QCursor::pos());
         }},
        {"doSortAscending:", [](Actions &a, QObject *) { a.setSortAscending(true); }},
        {"doSortDescending:", [](Actions &a, QObject *) { a.setSortAscending(false); }},
        {"doTrash:", [](Actions &a, QObject *) { QKDocumentTrashActions::trash(a); }},
        {"doTrashRestore:", [](Actions &a, QObject *) { QKDocumentTrashActions::restore(a); }},
        {"doTrashDeletePermanently:",
         [](Actions &a, QObject *) { QKDocumentTrashActions::deleteForGood(a); }},
    };
    return table;
}

// The context menu: sections of commands, each a localisation key and a command.
struct MenuItem
{
    // Both pointers are kept as they are, not copied, so they have to outlive the static tables
    // below, as string literals do.
    const char *title;
    const char *command;
};
const QList<QList<MenuItem>> &contextMenuSections()
{
    // The order here is the order on screen, with a separator between two inner lists. The items
    // are all made once, whatever is selected; updateMenuVisibility later hides those the rules
    // name for the present state.
    static const QList<QList<MenuItem>> sections {
        {{"list.menu.confirm", "doConfirm:"},
         {"list.menu.confirmAndPaid", "doConfirmAndPaid:"},
         {"list.menu.unconfirm", "doUnconfirm:"}},
        {{"list.menu.flag", "doFlag:"},
         {"list.menu.paid", "doMenuPaid:"},
         {"list.menu.paidToday", "doMenuPaidToday:"}},
        {{"list.menu.credit", "doMenuCredit:"},
         {"list.menu.debit", "doMenuDebit:"},
         {"list.menu.document", "doMenuDocument:"}},
        {{"list.menu.openFile", "doMenuOpenFiles:"},
         {"list.menu.openOriginal", "doMenuOpenOriginalFiles:"},
         {"list.menu.openSource", "doMenuOpenOriginalSourceFiles:"},
         {"list.menu.showSource", "doMenuShowOriginalSourceFiles:"}},
        {{"list.menu.duplicate", "doDuplicateEntry:"}, {"list.menu.merge", "doMergeDocuments:"}},
        {{"list.menu.share", "doShare:"},
         {"list.menu.print", "doPrint:"},
         {"Export...", "doExport:"}},
        {{"list.menu.trash", "doTrash:"},
         {"list.menu.restore", "doTrashRestore:"},
         {"list.menu.deletePermanently", "doTrashDeletePermanently:"}},
    };
    return sections;
}

const QList<MenuItem> &sortItems()
{
    static const QList<MenuItem> items {
        {"list.sort.date", "doSortByDate:"},
        {"list.sort.paymentDate", "doSortByPaymentDate:"},
        {"list.sort.gross", "doSortByGross:"},
        {"list.sort.currency", "doSortByCurrency:"},
        {"list.sort.provider", "doSortByProvider:"},
        {"list.sort.category", "doSortByCategory:"},
        {"list.sort.updated", "doSortByUpdated:"},
    };
    return items;
}

// One key may stand in several entries and one command under several keys: performKey searches by
// key, routed by command.
struct KeyCommand
{
    QKeySequence key;
    QString command;
};
// In order of precedence for one key.
const QList<KeyCommand> &keyCommands()
{
    // Delete and Backspace come first for doTrash: and again for doTrashDeletePermanently:.
    // performKey runs the first entry the rules enable, so the permanent command gets its turn
    // when doTrash: is refused. With the pairs swapped, it would win wherever both are enabled.
    static const QList<KeyCommand> keys {
        {QKeySequence(Qt::Key_Delete), QStringLiteral("doTrash:")},
        {QKeySequence(Qt::Key_Backspace), QStringLiteral("doTrash:")},
        {QKeySequence(Qt::Key_Delete), QStringLiteral("doTrashDeletePermanently:")},
        {QKeySequence(Qt::Key_Backspace), QStringLiteral("doTrashDeletePermanently:")},
        {QKeySequence(Qt::CTRL | Qt::Key_D), QStringLiteral("doDuplicateEntry:")},
        {QKeySequence(QKeySequence::Print), QStringLiteral("doPrint:")},
    };
    return keys;
}

// Makes one item that carries a command string instead of a slot, and adds it to the menu. The
// title is a key that is looked up here, once, when the item is made.
platform::RoutedAction *routed(QMenu *menu, const MenuItem &item)
{
    auto *action = new platform::RoutedAction(vqLocalized(QString::fromLatin1(item.title)),
                                              QString::fromLatin1(item.command), menu);
    // The first match gives the shortcut on show: doTrash: gets Delete, and the break keeps the
    // later Backspace entry from replacing it.
    for (const KeyCommand &key : keyCommands()) {
        if (key.command == action->command()) {
            action->setShortcut(key.key);
            // Limits the shortcut to the menu that holds the action, so the key is printed beside
            // the item but doesn't compete with performKey for presses in the list.
            action->setShortcutContext(Qt::WidgetShortcut);
            break;
        }
    }
    menu->addAction(action);
    return action;
}

} // namespace

// Each callback in the list may be left unset. The methods below test it before the call and then
// answer with null, an empty list or a default, or do nothing.
QKDocumentListActions::QKDocumentListActions(List list, QObject *parent)
    : QObject(parent), m_list(std::move(list))
{ }

// Tells whether the command belongs to this object, not whether it is enabled now; validateCommand
// answers that.
bool QKDocumentListActions::handlesCommand(const QString &command) const
{
    return !controllerCommands().contains(command)
        && QKDocumentListMenuRules::commands().contains(command);
}

bool QKDocumentListActions::isListKey(const QKeyEvent &event)
{
    // The combination includes the modifiers, so Ctrl+Shift+D does not match the entry for Ctrl+D.
    const QKeySequence pressed(event.keyCombination());
    return std::any_of(keyCommands().cbegin(), keyCommands().cend(),
                       [&](const KeyCommand &key) { return key.key == pressed; });
}

// Tries the entries in table order and stops at the first enabled one, so one press runs at most
// one command. With Delete pressed and doTrash: refused, the loop passes over the Backspace entry
// and tries doTrashDeletePermanently: next. The clicked row is reset before the loop because
// validateCommand reads it through ruleInput.
bool QKDocumentListActions::performKey(const QKeyEvent &event)
{
    const QKeySequence pressed(event.keyCombination());
    // A key acts on the selection, not on the row a context menu was last opened on.
    m_lastContextMenuRow = -1;
    for (const KeyCommand &key : keyCommands()) {
        if (key.key == pressed && validateCommand(key.command, nullptr)) {
            performCommand(key.command, nullptr);
            return true;
        }
    }
    return false;
}

// Takes a new snapshot on each call, so the rules judge the list as it is now. Each call runs the
// callbacks again and collects the selection anew, which is why updateMenuVisibility asks once for
// the whole menu.
QKDocumentListMenuRules::Input QKDocumentListActions::ruleInput() const
{
    QKDocumentListMenuRules::Input input;
    input.library = library();
    input.selection = selectedDocuments();
    input.clicked = clickedDocument();
    // Without callbacks the rules see the date field, descending order and a list that takes no
    // new entries.
    input.sortField = m_list.sortField ? m_list.sortField() : QKDocumentSortFields::date;
    input.sortAscending = m_list.sortAscending && m_list.sortAscending();
    input.canAdd = m_list.canAdd && m_list.canAdd();
    return input;
}

bool QKDocumentListActions::validateCommand(const QString &command, QAction *item) const
{
    const QKDocumentListMenuRules::ItemState state
        = QKDocumentListMenuRules::validate(command, ruleInput());
    // The rules give a check state just for some commands; without one the item is left as it is
    // and does not become checkable.
    if (item && state.checked) {
        item->setCheckable(true);
        item->setChecked(*state.checked);
    }
    return state.enabled;
}

// The rules are not asked here, so a caller that wants them respected validates first, as
// performKey does.
void QKDocumentListActions::performCommand(const QString &command, QObject *sender)
{
    // A sort command ends in this branch even when no setSortField callback is there to take it.
    if (const auto field = QKDocumentSortFields::fieldForCommand(command)) {
        if (m_list.setSortField)
            m_list.setSortField(*field);
        return;
    }
    // A command that is not in the table is ignored without a message.
    const auto performer = performers().constFind(command);
    if (performer != performers().constEnd())
        (*performer)(*this, sender);
}

std::shared_ptr<QKFolvaraLibrary> QKDocumentListActions::library() const
{
    return m_list.library ? m_list.library() : nullptr;
}

QKDocumentListActions::Documents QKDocumentListActions::selectedDocuments() const
{
    return m_list.selected ? m_list.selected() : Documents();
}

QKDocumentListActions::Documents QKDocumentListActions::arrangedDocuments() const
{
    return m_list.arranged ? m_list.arranged() : Documents();
}

void QKDocumentListActions::selectDocuments(const Documents &documents)
{
    if (m_list.select)
        m_list.select(documents);
}

std::shared_ptr<QKTreeObject> QKDocumentListActions::node() const
{
    return m_list.node ? m_list.node() : nullptr;
}

void QKDocumentListActions::setSortAscending(bool ascending)
{
    if (m_list.setSortAscending)
        m_list.setSortAscending(ascending);
}

QWidget *QKDocumentListActions::windowWidget() const
{
    QTableView *table = m_list.table ? m_list.table() : nullptr;
    // A table that has not been placed in a window is its own window(), so comparing the two tells
    // a host window from a bare table.
    return table && table->window() != table ? table->window() : nullptr;
}

QObject *QKDocumentListActions::window() const
{
    return windowWidget();
}

void QKDocumentListActions::endEditing()
{
    // Moving the focus away commits what an editor of the window holds.
    if (QWidget *window = windowWidget(); window && window->focusWidget())
        window->focusWidget()->clearFocus();
}

// Shows the question and returns at once; the answer comes later as the index of the chosen
// button. The first button is the default and the last one stands for Escape: with Delete and
// Cancel, Return gives 0 and Escape gives 1. Without a window or without buttons nothing is shown
// and the callback is not run, so no caller may wait for it.
void QKDocumentListActions::ask(const QString &title, const QString &message,
                                const QStringList &buttons, std::function<void(int)> answer)
{
    QWidget *window = windowWidget();
    if (!window || buttons.isEmpty())
        return;
    auto *box
        = new QMessageBox(QMessageBox::Warning, QString(), title, QMessageBox::NoButton, window);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QList<QAbstractButton *> made;
    for (qsizetype index = 0; index < buttons.size(); ++index) {
        // The first button alone gets the accepting role; with a single button it is the default
        // and the Escape choice at once.
        const auto role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        made.append(box->addButton(buttons.at(index), role));
    }
    box->setDefaultButton(qobject_cast<QPushButton *>(made.first()));
    box->setEscapeButton(made.last());
    // The signal's own number is no index into the buttons, so the clicked button is looked up in
    // the order they were made; no clicked button gives -1. With this object as the context, the
    // callback is dropped if the object goes before the box closes.
    connect(box, &QMessageBox::finished, this, [box, made, answer = std::move(answer)](int) {
        answer(int(made.indexOf(box->clickedButton())));
    });
    box->open();
}

void QKDocumentListActions::inform(const QString &title, const QString &message)
{
    // The box has no parent, so unlike a question it can be shown when windowWidget finds no
    // window. It deletes itself on closing.
    auto *box = new QMessageBox(QMessageBox::Information, QString(), title, QMessageBox::Ok);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}

std::shared_ptr<DocumentSchema> QKDocumentListActions::clickedDocument() const
{
    const Documents arranged = arrangedDocuments();
    // The remembered number is a position, looked up in the order the list has at the time of the
    // call. Row 7 gives null once a search has cut the list to 5 documents, and so does the -1 of
    // a click outside the rows.
    if (m_lastContextMenuRow < 0 || m_lastContextMenuRow >= int(arranged.size()))
        return nullptr;
    return arranged.at(std::size_t(m_lastContextMenuRow));
}

QMenu *QKDocumentListActions::contextMenu()
{
    // The guarded pointer turns null if the menu is deleted elsewhere, and the next call then
    // builds a new one.
    if (m_contextMenu)
        return m_contextMenu;
    m_contextMenu = new QMenu;
    // The menu is made without a parent widget, so this connection is what ties its life to this
    // object.
    connect(this, &QObject::destroyed, m_contextMenu.data(), &QObject::deleteLater);
    bool first = true;
    for (const QList<MenuItem> &section : contextMenuSections()) {
        if (!first)
            m_contextMenu->addSeparator();
        first = false;
        for (const MenuItem &item : section)
            routed(m_contextMenu, item);
    }
    m_contextMenu->addSeparator();
    QMenu *sort = m_contextMenu->addMenu(vqLocalized(QStringLiteral("list.menu.sort")));
    for (const MenuItem &item : sortItems())
        routed(sort, item);
    sort->addSeparator();
    routed(sort, {"list.sort.ascending", "doSortAscending:"});
    routed(sort, {"list.sort.descending", "doSortDescending:"});
    // The sort submenu is a separate QMenu, so the router is installed on it as well as on the
    // menu around it.
    platform::CommandRouter::shared().install(m_contextMenu);
    platform::CommandRouter::shared().install(sort);
    return m_contextMenu;
}

QMenu *QKDocumentListActions::menuForView(QWidget *view, QContextMenuEvent *event)
{
    auto *table = qobject_cast<QTableView *>(view);
    if (!table || !event)
        return nullptr;
    // indexAt expects viewport coordinates; mapping into the table itself would be off by its
    // frame and headers.
    const QPoint at = table->viewport()->mapFromGlobal(event->globalPos());
    const QModelIndex index = table->indexAt(at);
    // Stored on each opening, so a click below the last row replaces an older row with -1.
    m_lastContextMenuRow = index.isValid() ? index.row() : -1;
    // With rows 2 to 5 selected, a click on row 3 keeps all four for the command, while a plain
    // click on row 8 selects that row instead.
    if (index.isValid() && table->selectionModel()
        && !table->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        table->selectRow(index.row());
    // Done before the menu is handed out, so that its commands find the value just typed.
    endEditing();
    return contextMenu();
}

// Changes an item's visibility when the rules give an answer for its command and otherwise leaves
// it alone. Separators and the entry of the sort submenu are plain actions, so the cast passes
// over them, and the submenu's own items are not visited from here.
void QKDocumentListActions::updateMenuVisibility(QMenu *menu)
{
    if (!menu)
        return;
    const QKDocumentListMenuRules::Input input = ruleInput();
    for (QAction *item : menu->actions()) {
        if (auto *action = qobject_cast<platform::RoutedAction *>(item)) {
            if (const std::optional<bool> hidden
                = QKDocumentListMenuRules::hidden(action->command(), input))
                action->setVisible(!*hidden);
        }
    }
}

QMenu *QKDocumentListActions::showShareMenu(const QPoint &position)
{
    const std::optional<QList<QUrl>> files = QKDocumentShare::filesToShare(*this);
    if (!files)
        return nullptr;
    // Made anew for each call, unlike the cached context menu, because its items hold the files of
    // this one request.
    auto *menu = new QMenu(windowWidget());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QKDocumentListActions> self(this);
    for (const QKDocumentShare::OwnItem &item : QKDocumentShare::ownItems()) {
        // The list's own share items go back through performCommand, so they run the same code as
        // the context menu does for that command.
        menu->addAction(vqLocalized(item.title), this, [self, command = item.command] {
            if (self)
                self->performCommand(command, self);
        });
    }
    menu->addSeparator();
    // The lambdas copy the list of files, so they act on what was found when the menu opened, even
    // if the selection has changed since.
    const QList<QUrl> shared = *files;
    menu->addAction(vqLocalized(QStringLiteral("share.email")), menu,
                    [shared] { QKDocumentShare::sendByEmail(shared); });
    menu->addAction(vqLocalized(QStringLiteral("share.showInFileManager")), menu,
                    [shared] { QKDocumentShare::showInFileManager(shared); });
    // popup returns at once and the menu deletes itself on closing, so the returned pointer is of
    // use just while the menu is open.
    menu->popup(position);
    return menu;
}
