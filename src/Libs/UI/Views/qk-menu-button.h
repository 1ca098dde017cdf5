#pragma once

#include <QPointer>
#include <QPushButton>

class QMenu;

// A button that opens its menu at once on a plain press, 6 pixels below its bottom-left
// corner, and stays pressed while the menu shows. Without a menu (or disabled) it is a plain
// button. Main thread only.
class QKMenuBaseButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKMenuBaseButton(QWidget *parent = nullptr);

    QMenu *buttonMenu() const { return m_menu; }
    void setButtonMenu(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Before the menu opens and after it has closed.
    virtual void menuWillOpen() { }
    virtual void menuDidClose() { }
    // Sets the window's "allowContinuity" flag when the window has one (the library window).
    void setWindowAllowsContinuity(bool allow);

private:
    QPointer<QMenu> m_menu;
};

// Opens its menu with the window's camera-import entries switched off.
class QKMenuButton : public QKMenuBaseButton
{
    Q_OBJECT
public:
    using QKMenuBaseButton::QKMenuBaseButton;

protected:
    void menuWillOpen() override { setWindowAllowsContinuity(false); }
};

// Lets the window offer the system's camera-import entries while its menu shows.
class QKMenuContinuityButton : public QKMenuBaseButton
{
    Q_OBJECT
public:
    using QKMenuBaseButton::QKMenuBaseButton;

protected:
    void menuWillOpen() override { setWindowAllowsContinuity(true); }
    void menuDidClose() override { setWindowAllowsContinuity(false); }
};
