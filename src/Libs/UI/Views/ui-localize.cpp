/*
 * Walks a widget tree and replaces its texts by translations, with the text itself or, for line
 * edits and labels, the object name as the key. vqLocalizeObject picks the entry by type;
 * localizeWidget then handles one widget by its class, its actions and its binding, and goes on to
 * its child widgets. Menus and actions form a second recursion, since submenus hang on actions.
 * The same string table is passed down through both.
 */
#include "Libs/UI/Views/ui-localize.h"

#include "Libs/UI/localize-text.h"
#include "Platform/AppKit/binding-adaptor.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

using platform::LocalizedStrings;

// Declared ahead because localizeMenu and localizeAction call each other, one level of submenu at
// a time.
void localizeAction(QAction *action, const LocalizedStrings &strings);

void localizeMenu(QMenu *menu, const LocalizedStrings &strings)
{
    menu->setTitle(vqLocalize(menu->title(), strings));
    for (QAction *action : menu->actions())
        localizeAction(action, strings);
}

void localizeAction(QAction *action, const LocalizedStrings &strings)
{
    action->setText(vqLocalize(action->text(), strings));
    // Read after the text is set: an action without a tool tip of its own reports one made from
    // its text, which by now is the translated text.
    action->setToolTip(vqLocalize(action->toolTip(), strings));
    if (QMenu *submenu = action->menu())
        localizeMenu(submenu, strings);
}

void localizeBindings(QWidget *widget, const LocalizedStrings &strings)
{
    platform::BindingAdaptor *binding = platform::BindingAdaptor::bindingOf(widget);
    if (!binding || !binding->record())
        return;
    // The texts are changed in a copy, and the binding sees them only through rebind().
    platform::BindingOptions options = binding->options();
    bool changed = false;
    for (std::optional<QString> *text :
         {&options.displayName, &options.displayPattern, &options.multipleValuesPlaceholder,
          &options.noSelectionPlaceholder, &options.notApplicablePlaceholder,
          &options.nullPlaceholder}) {
        // A placeholder that was never set must stay unset, not become an empty text.
        if (!*text)
            continue;
        const QString translated = vqLocalize(**text, strings);
        if (translated != **text) {
            *text = translated;
            changed = true;
        }
    }
    // Without this test, a walk that translates nothing would still bind the widget again.
    if (changed)
        binding->rebind(std::move(options));
}

// Uses the object name as the key if the table has an entry for it, else the field's present text.
// With an entry "nameField" = "Name", a field of that object name showing "Sample" gets "Name";
// without the entry, "Sample" itself is looked up.
void localizeTextField(QLineEdit *field, const LocalizedStrings &strings)
{
    if (!field->placeholderText().isEmpty())
        field->setPlaceholderText(vqLocalize(field->placeholderText(), strings));
    // The identifier names the text when the layout's own text is only a sample.
    const QString identifier = field->objectName();
    if (!identifier.isEmpty() && vqLocalizedString(identifier, strings))
        field->setText(vqLocalize(identifier, strings));
    else
        field->setText(vqLocalize(field->text(), strings));
}

void localizeLabel(QLabel *label, const LocalizedStrings &strings)
{
    const QString identifier = label->objectName();
    if (!identifier.isEmpty() && vqLocalizedString(identifier, strings))
        label->setText(vqLocalize(identifier, strings));
    else
        label->setText(vqLocalize(label->text(), strings));
}

void localizeButton(QAbstractButton *button, const LocalizedStrings &strings)
{
    // A button's menu is a window of its own, which the walk over child widgets skips, so it is
    // translated from here.
    QMenu *menu = nullptr;
    if (auto *push = qobject_cast<QPushButton *>(button))
        menu = push->menu();
    else if (auto *tool = qobject_cast<QToolButton *>(button))
        menu = tool->menu();
    if (menu)
        localizeMenu(menu, strings);
    const auto *tool = qobject_cast<QToolButton *>(button);
    // A tool button in icon-only style, or a button with an icon and no text, shows no text, so
    // its text is left alone.
    const bool imageOnly = (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        || (button->text().isEmpty() && !button->icon().isNull());
    if (!imageOnly)
        button->setText(vqLocalize(button->text(), strings));
}

void localizeTable(QTableView *table, const LocalizedStrings &strings)
{
    QAbstractItemModel *model = table->model();
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        const QString translated = vqLocalize(title, strings);
        // Only a changed title is written, which spares the model and its views needless header
        // updates.
        if (translated != title)
            model->setHeaderData(column, Qt::Horizontal, translated);
    }
}

void localizeWidget(QWidget *widget, const LocalizedStrings &strings)
{
    widget->setToolTip(vqLocalize(widget->toolTip(), strings));
    bool recurse = true;
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        localizeTextField(field, strings);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        localizeLabel(label, strings);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        localizeButton(button, strings);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // A pop-up's texts are its items, never a title of its own.
        for (int index = 0; index < combo->count(); ++index)
            combo->setItemText(index, vqLocalize(combo->itemText(index), strings));
        if (combo->isEditable() && combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(
                vqLocalize(combo->lineEdit()->placeholderText(), strings));
        // The line edit inside an editable box holds an item's text or the user's input. Visiting
        // it as a child would run localizeTextField on that value, so the walk stops here and the
        // placeholder is handled above.
        recurse = false;
    } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        box->setTitle(vqLocalize(box->title(), strings));
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        for (int index = 0; index < tabs->count(); ++index)
            tabs->setTabText(index, vqLocalize(tabs->tabText(index), strings));
    } else if (auto *table = qobject_cast<QTableView *>(widget)) {
        localizeTable(table, strings);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        plain->setPlaceholderText(vqLocalize(plain->placeholderText(), strings));
    }
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        localizeMenu(menu, strings);
        // A menu is complete once its actions are done; neither its binding nor its children are
        // visited.
        return;
    }
    if (auto *toolbar = qobject_cast<QToolBar *>(widget)) {
        // Widgets placed in the tool bar are its children and are reached by the walk at the end.
        for (QAction *action : toolbar->actions())
            localizeAction(action, strings);
    }
    localizeBindings(widget, strings);
    // Under this policy the widget's own actions make up its context menu, so no QMenu exists that
    // could be translated instead.
    if (widget->contextMenuPolicy() == Qt::ActionsContextMenu) {
        for (QAction *action : widget->actions())
            localizeAction(action, strings);
    }
    if (!recurse)
        return;
    for (QObject *child : widget->children()) {
        // Child windows such as dialogs are not entered; each needs its own call of
        // vqLocalizeObject.
        if (auto *childWidget = qobject_cast<QWidget *>(child);
            childWidget && !childWidget->isWindow())
            localizeWidget(childWidget, strings);
    }
}

} // namespace

void vqLocalizeObject(QObject *object, const LocalizedStrings &strings)
{
    // A QMenu is also a QWidget, so it has to be tested first. An object that is no menu, widget
    // or action is left unchanged.
    if (auto *menu = qobject_cast<QMenu *>(object))
        localizeMenu(menu, strings);
    else if (auto *widget = qobject_cast<QWidget *>(object)) {
        // The window title of an embedded widget is not translated.
        if (widget->isWindow())
            widget->setWindowTitle(vqLocalize(widget->windowTitle(), strings));
        localizeWidget(widget, strings);
    } else if (auto *action = qobject_cast<QAction *>(object))
        localizeAction(action, strings);
}
