#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QActionGroup;
class QStackedWidget;
class QToolBar;

// The application settings window: a pane host with one toolbar button per pane (the toolbar
// hidden while there is only one), in the order the panes were added. Made with the general
// and the text-recognition pane; a pane added without a widget shows a stand-in. Main thread.
class QKSettingsWindowController
{
public:
    QKSettingsWindowController();
    ~QKSettingsWindowController();
    QKSettingsWindowController(const QKSettingsWindowController &) = delete;
    QKSettingsWindowController &operator=(const QKSettingsWindowController &) = delete;

    QWidget *window() const { return m_window; }
    // Adds a pane (the window takes `pane`); none: a stand-in that names the pane.
    void addPane(const QString &identifier, const QString &title, QWidget *pane = nullptr);
    // Puts `pane` in the place of the pane so named (the window takes it).
    void setPaneWidget(const QString &identifier, QWidget *pane);
    QStringList paneIdentifiers() const;
    QString selectedPane() const;
    void selectPane(const QString &identifier);
    bool isToolbarVisible() const;

    // In front and active, with the pane shown last (or the first). A window not shown yet
    // opens centred over the window it was asked from (the active one), else on the main
    // screen, wholly on that screen in either case.
    void showWindow(const QString &pane = {});

private:
    void placeOver(const QWidget *origin);
    // Each pane's symbol in the palette's colours now (light or dark).
    void showSymbols();

    struct Pane
    {
        QString identifier;
        QAction *button = nullptr;
    };

    QPointer<QWidget> m_window;
    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QActionGroup *m_buttons = nullptr;
    QList<Pane> m_panes;
};
