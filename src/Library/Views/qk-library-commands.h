#pragma once

#include "Platform/AppKit/command-router.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <memory>

class QKFolvaraLibrary;
class QKFolvaraWindow;
class QMenu;

// The import panel: files and folders in one choice, which the platform's own dialog cannot
// offer. A folder chosen with the Open button is taken as it is, not entered.
class QKImportPanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit QKImportPanel(QWidget *parent = nullptr);
    // The panel shown last, while it is open (tests answer it).
    static QKImportPanel *current();
    // What the user chose, as taken by the Open button.
    const QStringList &chosen() const { return m_chosen; }

public Q_SLOTS:
    void accept() override;

private:
    QStringList m_chosen;
};

// The library window's commands that act on the whole library; the window controller hands
// them on. Panels and questions are asked here, the work is QKLibraryActions'. Commands that
// need the library ready are refused (disabled) before. Main thread only.
class QKLibraryCommands : public QObject, public platform::CommandTarget
{
    Q_OBJECT
public:
    QKLibraryCommands(std::weak_ptr<QKFolvaraLibrary> library, QKFolvaraWindow *window,
                      QObject *parent = nullptr);

    // The menu that doImportMenu: pops up; the window controller owns it.
    void setImportMenu(QMenu *menu) { m_importMenu = menu; }

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    static const QStringList &commands();

private:
    void showImportPanel();
    void showImportMenu(QObject *sender);
    void emptyTrash();
    void paste();

    std::weak_ptr<QKFolvaraLibrary> m_library;
    QPointer<QKFolvaraWindow> m_window;
    QPointer<QMenu> m_importMenu;
};
