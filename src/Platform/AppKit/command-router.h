#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMenu;

namespace platform {

// What takes part in routing an action without target: a QObject that also derives from
// this. An object handles the commands it names; it may refuse one for the moment in
// validateCommand() (a menu item then shows disabled).
class CommandTarget
{
public:
    virtual ~CommandTarget() = default;
    virtual bool handlesCommand(const QString &command) const = 0;
    virtual bool validateCommand(const QString &command, QAction *item) const
    {
        Q_UNUSED(command);
        Q_UNUSED(item);
        return true;
    }
    virtual void performCommand(const QString &command, QObject *sender) = 0;
};

// The extra targets of one window (controllers join while their view is visible). Weak.
class SupplementalTargets : public QObject
{
    Q_OBJECT
public:
    static SupplementalTargets *of(QWidget *window);

    void addObject(QObject *target);
    void removeObject(QObject *target);
    QList<QObject *> allObjects() const;

private:
    using QObject::QObject;
    QList<QPointer<QObject>> m_targets;
};

// Routes commands of menu items and buttons that name no target, in this order: the focus
// widget and its ancestors, each followed by the controller whose view it is (the widget's
// "folvaraController" property); then the window's supplemental targets; then the target the
// library provider gives for the window; last the application's target. The first that
// handles the command gets it: it validates the item and performs the command. Main thread.
class CommandRouter
{
public:
    static CommandRouter &shared();

    using LibraryTargetProvider = std::function<QObject *(QWidget *window)>;
    void setLibraryTargetProvider(LibraryTargetProvider provider);
    void setApplicationTarget(QObject *target);

    // The chain for a window (the active window when none is given), first to last. With
    // `first`, the chain starts at that widget in place of the focus widget, in its window (a
    // context menu's items go to the view it was made for, wherever the focus is).
    QList<QObject *> chain(QWidget *window = nullptr, QWidget *first = nullptr) const;
    // The first target in the chain that handles `command`; none when nobody does.
    CommandTarget *targetFor(const QString &command, QWidget *window = nullptr,
                             QWidget *first = nullptr) const;
    // Whether an item for `command` is enabled now: someone handles it and validates it.
    bool validate(const QString &command, QAction *item, QWidget *window = nullptr,
                  QWidget *first = nullptr) const;
    // False when nobody handles it (nothing is done) or the target refuses it.
    bool perform(const QString &command, QObject *sender, QWidget *window = nullptr,
                 QWidget *first = nullptr) const;

    // Enables or disables every routed item of `menu` (and its submenus) just before it
    // shows; install() makes the menu do that itself.
    void validateMenu(QMenu *menu, QWidget *window = nullptr) const;
    void install(QMenu *menu) const;

private:
    CommandRouter() = default;

    LibraryTargetProvider m_libraryTarget;
    QPointer<QObject> m_applicationTarget;
};

// A menu item or button action whose command travels through the router, from the focus
// widget of the active window or, when set, from its responder.
class RoutedAction : public QAction
{
    Q_OBJECT
public:
    RoutedAction(const QString &text, QString command, QObject *parent = nullptr);
    const QString &command() const { return m_command; }
    QWidget *responder() const { return m_responder.data(); }
    void setResponder(QWidget *widget) { m_responder = widget; }

private:
    QString m_command;
    QPointer<QWidget> m_responder;
};

} // namespace platform
