#pragma once

#include "App/Views/qk-about-window.h"
#include "Platform/AppKit/command-router.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QKAppDelegate;
class QKSettingsWindowController;

// The menu actions that the application delegate answers (the end of the command chain after
// the shell's own): support, help pages, updates, the scanner, About and the settings window,
// each by its command name. Main thread.
class AppMenuCommands : public QObject, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit AppMenuCommands(QKAppDelegate &delegate, QObject *parent = nullptr);
    ~AppMenuCommands() override;

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    // The one About window, made on first use and kept when closed.
    void doShowAboutWindow();
    QKAboutWindow *aboutWindow() const { return m_aboutWindow; }
    // The settings window, made on first use.
    void doShowAppSettings();
    QKSettingsWindowController *settingsWindowController();

    // The page of each help and social action; settings of the build.
    static QString pageFor(const QString &command);

private:
    QKAppDelegate &m_delegate;
    QHash<QString, std::function<void(QObject *)>> m_actions;
    QPointer<QKAboutWindow> m_aboutWindow;
    QKSettingsWindowController *m_settingsWindowController = nullptr;
};
