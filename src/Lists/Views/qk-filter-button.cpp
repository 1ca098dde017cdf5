/*
 * Holds one filter choice and shows it as the button's title, checked state and menu marks. Values
 * enter as the data of menu actions in addItemWithTitle() and reach m_representedObject through
 * setValueWith(), either from a triggered action or from a direct call. Just the triggered path,
 * doSetValue(), posts the notification, so code can preset a choice quietly. A mouse press opens
 * the menu in place of a normal click, and the marks are worked out from the held value at each
 * opening.
 */
#include "Lists/Views/qk-filter-button.h"

#include "Library/Views/qk-folvara-window.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Lists/Views/qk-filter-view.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Store/predicate.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

namespace {

bool isPredicate(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<platform::Predicate>();
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

QKFilterButton::QKFilterButton(QWidget *parent) : QPushButton(parent)
{
    makeMenu();
}

void QKFilterButton::makeMenu()
{
    m_menu = new QMenu(this);
    // Qt toggles a checkable action when it is clicked; setting the marks again before each
    // showing overrides that toggle.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_menu->actions())
            validateMenuItem(item);
    });
}

bool QKFilterButton::holdsPredicate() const
{
    return isPredicate(m_representedObject);
}

QAction *QKFilterButton::addItemWithTitle(const QString &title, const QVariant &value)
{
    if (title.isEmpty())
        return nullptr;
    // An invalid value makes the reset item: the title "Period" gives an action that reads "All"
    // and carries the text "Period", which setValueWith() later puts back on the button.
    auto *item = new QAction(value.isValid() ? title : vqLocalized(QStringLiteral("All")), m_menu);
    item->setData(value.isValid() ? value : QVariant(title));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { doSetValue(item); });
    m_menu->addAction(item);
    return item;
}

void QKFilterButton::addItemWithSeparator()
{
    if (m_menu)
        m_menu->addSeparator();
}

void QKFilterButton::clearMenu()
{
    // Action pointers kept from before are dead after this. The held value is left alone. The old
    // menu goes by deleteLater() because exec() runs a nested event loop, so a clear can arrive
    // while that menu is open; makeMenu() replaces it at once, which keeps m_menu usable.
    for (QAction *item : m_menu->actions()) {
        item->disconnect(this);
        item->setData({});
    }
    m_menu->clear();
    m_menu->deleteLater();
    makeMenu();
}

bool QKFilterButton::setValueWith(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        return false;
    m_representedObject = item->data();
    // The reset item shows the label it remembers.
    const QString title
        = isText(m_representedObject) ? m_representedObject.toString() : item->text();
    // Must come before setChecked(), which a button that is not checkable ignores.
    setCheckable(true);
    setChecked(holdsPredicate());
    setTitle(title);
    // The new title changes the width the button asks for, so its neighbours have to move.
    if (auto *row = qobject_cast<QKFilterView *>(parentWidget()))
        row->updateLayout();
    return true;
}

void QKFilterButton::doSetValue(QAction *item)
{
    // Posted after the value is taken over, so an observer that reads the button gets the new
    // choice.
    if (setValueWith(item))
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqDidChangeSearchString);
}

bool QKFilterButton::validateMenuItem(QAction *item) const
{
    const QVariant value = item->data();
    item->setCheckable(true);
    // Predicates are compared by value, so two items with equal predicates are both marked.
    if (holdsPredicate())
        item->setChecked(isPredicate(value)
                         && value.value<platform::Predicate>()
                             == m_representedObject.value<platform::Predicate>());
    else if (!m_representedObject.isValid())
        item->setChecked(isText(value));
    else
        item->setChecked(false);
    return true;
}

void QKFilterButton::popUpMenu()
{
    if (auto *libraryWindow = qobject_cast<QKFolvaraWindow *>(window()))
        libraryWindow->setAllowContinuity(false);
    setDown(true);
    m_menu->exec(mapToGlobal(QPoint(0, height() + 6)));
    setDown(false);
}

void QKFilterButton::mousePressEvent(QMouseEvent *event)
{
    // The base class does not see this press, so no click toggles the checked state that
    // setValueWith() set. A disabled button or an empty menu keeps the normal handling.
    if (isEnabled() && m_menu && !m_menu->isEmpty()) {
        event->accept();
        popUpMenu();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void QKFilterButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (isEnabled() && m_menu && !m_menu->isEmpty()) {
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void QKFilterButton::setTitle(const QString &title)
{
    m_title = title;
    showTitle();
}

// The label gives way before the arrow, which says that the button opens a menu.
void QKFilterButton::showTitle()
{
    const QString arrow = QStringLiteral(" \u25BE");
    // With a width of 100 and an arrow 12 wide, 100 - 14 - 12 leaves 74 for the title; a negative
    // rest counts as 0.
    const int room = width() - 14 - fontMetrics().horizontalAdvance(arrow);
    const QString shown = fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(room, 0));
    setText(shown + arrow);
    // A cut title is still there to read.
    setToolTip(shown == m_title ? QString() : m_title);
}

QSize QKFilterButton::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(title()) + 16, 24);
}

void QKFilterButton::resizeEvent(QResizeEvent *event)
{
    // The text is cut anew from the full m_title, so a shortened title grows back when the button
    // widens.
    QPushButton::resizeEvent(event);
    showTitle();
}
