#pragma once

#include "App/qk-library-chooser.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantList>
#include <functional>

class QListWidget;
class QPushButton;
class QLabel;

// The library chooser: the recent libraries (a double click or Return opens one) and the
// buttons New Library, New Library Folder and Open. It is the application's window while no
// library is open, so closing it by hand quits. Main thread.
class QKChooserWindow : public QMainWindow
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<QVariantList()> recentDocuments;
        std::function<void(const QUrl &)> openLibrary;
        std::function<void(bool isFolder)> newLibrary;
        std::function<void()> openPanel;
        // The user closed the chooser while no library is open.
        std::function<void()> closedByUser;
    };
    explicit QKChooserWindow(Actions actions, QWidget *parent = nullptr);

    // Reads the recent list again.
    void reload();
    QListWidget *recentList() const { return m_list; }
    // Hides the window without counting as the user's close.
    void orderOut();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void openSelected();

    Actions m_actions;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_open = nullptr;
    bool m_orderingOut = false;
};

// The chooser as the library controller drives it.
class QKChooserAdapter : public QKLibraryChooser
{
public:
    explicit QKChooserAdapter(QKChooserWindow *window) : m_window(window) { }
    void openChooser() override;
    void closeChooser() override;

private:
    QPointer<QKChooserWindow> m_window;
};
