#pragma once

#include "App/Views/qk-chooser-window.h"
#include "Platform/AppKit/command-router.h"
#include "Platform/Foundation/notification-center.h"

#include <QObject>
#include <QPointer>
#include <memory>

class AppMenuCommands;
class QKAppDelegate;
class QKLibraryUserInterface;

// The widgets of the application around its delegate: it installs, once, everything the
// lower layers call through interfaces (the library's interface, the window factory, the
// alert presenter, the library opener, the migration's interface, the chooser, the delegate's
// widgets and the window content) and is the application's command target (New Library, New
// Library Folder, Open, Close, Quit).
//
// Without a dock, closing the last library window shows the chooser, and closing the chooser
// while no library is open quits. Quitting runs the delegate's termination once, whatever
// asked for it (the menu, the chooser, a signal), and then ends the event loop. Main thread.
class AppShell : public QObject, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit AppShell(QKAppDelegate &delegate, QObject *parent = nullptr);
    ~AppShell() override;

    QKChooserWindow *chooser() const { return m_chooser; }
    QKLibraryUserInterface &libraryInterface() const { return *m_libraryInterface; }
    AppMenuCommands &menuCommands() const { return *m_menuCommands; }

    // The termination, then the end of the event loop. Later calls do nothing.
    void quit();

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

private:
    void libraryStateChanged();

    QKAppDelegate &m_delegate;
    QPointer<QKChooserWindow> m_chooser;
    std::shared_ptr<QKLibraryUserInterface> m_libraryInterface;
    AppMenuCommands *m_menuCommands = nullptr; // a child
    platform::NotificationCenter::ObserverToken m_stateObserver;
    bool m_quitting = false;
};
