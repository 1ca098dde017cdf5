#pragma once

#include <QPushButton>
#include <QVariant>

class QAction;
class QMenu;

// One pop-up of the filter bar. Its menu's items carry a predicate (a filter) or the button's
// label (the reset item); the button keeps the value of the item last chosen, shows that
// item's title with " ▾" and is checked while it holds a predicate. Choosing an item posts
// "vq_didChangeSearchString", so the list refetches. Main thread only.
class QKFilterButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKFilterButton(QWidget *parent = nullptr);

    // A predicate (filtering), the label text (not filtering) or nothing.
    const QVariant &representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &value) { m_representedObject = value; }
    bool holdsPredicate() const;

    QMenu *filterMenu() const { return m_menu; }
    // A reset item ("All", remembering `title`) when `value` is invalid; nothing for an empty
    // title.
    QAction *addItemWithTitle(const QString &title, const QVariant &value = {});
    void addItemWithSeparator();
    // Drops every item (with its value and connection) and starts a new empty menu.
    void clearMenu();
    // Takes over the item's value and title; false for anything but a menu item.
    bool setValueWith(QObject *sender);
    // The items' action: takes over the item and posts "vq_didChangeSearchString".
    void doSetValue(QAction *item);
    // The check marks: the items equal to the held predicate, or the reset item while the
    // button holds nothing. Always true.
    bool validateMenuItem(QAction *item) const;
    // Pops the menu up below the button, 6 points lower than its bottom edge.
    void popUpMenu();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void makeMenu();

    QVariant m_representedObject;
    QMenu *m_menu = nullptr;
};
