#pragma once

#include "Library/Views/qk-folvara-window.h"
#include "Library/library-interface.h"
#include "Libs/UI/Views/qk-window-controller.h"
#include "Libs/UI/Views/qk-window.h"
#include "Libs/UI/Views/vq-view.h"
#include "Platform/AppKit/command-router.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <functional>

class QKLibraryCommands;
#include <memory>

// The classic library window. While the library opens the window shows an empty toolbar and
// the loading overlay (which the password and the download views may replace); finishLoading()
// puts the main content in, removes the overlay and shows the real toolbar, once. The toolbar's
// search field sets the library's search string, moves the list's selection with the arrow
// keys (the actions doMoveUp: and doMoveDown: travel the command chain) and can start a search
// from the clipboard.
//
// Closing the window asks the library first (refused while imports run) and closes the
// library; activating it posts "NSWindowDidBecomeKeyNotification" with this controller.
// The document owns the controller, the controller its window. Main thread only.
class QKFolvaraWindowController : public QKWindowController,
                                  public QKLibraryWindowController,
                                  public platform::CommandTarget
{
    Q_OBJECT
public:
    // Makes the main content for a library; the shell installs the content's maker.
    using MainContentFactory
        = std::function<VqViewControllerBase *(std::shared_ptr<QKFolvaraLibrary> library)>;
    static void setMainContentFactory(MainContentFactory factory);

    explicit QKFolvaraWindowController(std::shared_ptr<QKFolvaraLibrary> library);
    ~QKFolvaraWindowController() override;

    QKFolvaraWindow *window() const { return m_window; }
    // The import commands that the toolbar's import button pops up (doImportMenu:).
    QMenu *importMenu() const { return m_importMenu; }
    VqView *loadingOverlay() const { return m_loadingOverlay; }
    VqView *mainView() const { return m_mainView; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolBar *toolbar() const { return m_toolbar; }
    bool didFinishLoading() const { return m_didFinishLoading; }

    QString searchString() const;
    void setSearchString(const QString &text);

    virtual void loadMainViewController(const std::shared_ptr<QKFolvaraLibrary> &library);
    void finishLoading() override;
    void prepareClose() override;
    void showSearchUsingClipboard();

    void showWindow() override;
    void closeWindow() override;

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    // The least size of the window, which its panes may raise: overlays are laid out to fit
    // it.
    static QSize minimumWindowSize() { return {720, 480}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QKFolvaraWindow> m_window;
    QPointer<QMenu> m_importMenu;
    QPointer<QKLibraryCommands> m_commands;
    QPointer<VqView> m_loadingOverlay;
    QPointer<VqView> m_mainView;
    QPointer<QLineEdit> m_searchField;
    QPointer<QToolBar> m_toolbar;
    QPointer<QToolBar> m_emptyToolbar;
    bool m_didFinishLoading = false;
    bool m_closingFromLibrary = false;
};
