/*
 * Builds the application delegate and its widget shell over a defaults file in a fresh temporary
 * folder, so a test opens library folders by the route the program takes. A test calls open,
 * passes the library to windowOf, asks overlayOf for the controller on the loading overlay, and
 * lets waitFor run the main thread until a state is reached.
 */
#pragma once

#include "App/Views/app-shell.h"
#include "App/Views/qk-library-user-interface.h"
#include "App/qk-app-delegate.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/library-test-support.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/vq-view.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/library-database.h"
#include "support/test-environment.h"

#include <QApplication>
#include <memory>

namespace shelltest {

// The program's delegate and widgets, as main() sets them up, over real libraries.
class ShellFixture
{
public:
    ShellFixture()
    {
        delegate = std::make_unique<QKAppDelegate>(&defaults);
        shell = std::make_unique<AppShell>(*delegate);
    }
    ~ShellFixture()
    {
        // Documents are closed while shell and delegate both still exist; the shell was built on
        // the delegate, so it goes first.
        delegate->closeAllDocumentsSynchronously();
        shell.reset();
        delegate.reset();
    }

    // Opens the library folder through the delegate; the library, once its window exists.
    std::shared_ptr<QKFolvaraLibrary> open(const QString &folder)
    {
        delegate->openDocumentAtUrl(QUrl::fromLocalFile(folder));
        return QKFolvaraLibrary::currentLibrary();
    }
    static QKFolvaraWindowController *windowOf(const std::shared_ptr<QKFolvaraLibrary> &library)
    {
        if (!library || library->windowControllers().empty())
            return nullptr;
        return dynamic_cast<QKFolvaraWindowController *>(
            library->windowControllers().front().get());
    }
    template<class Controller>
    static Controller *overlayOf(QKFolvaraWindowController *window)
    {
        return window && window->loadingOverlay()
            ? qobject_cast<Controller *>(window->loadingOverlay()->viewController())
            : nullptr;
    }
    static bool waitFor(const std::function<bool()> &done)
    {
        return dbtest::waitOnMainThread(done);
    }

    // Declared ahead of the delegate, which is given its address: members die in reverse order, so
    // the defaults outlive it.
    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/defaults.ini")};
    std::unique_ptr<QKAppDelegate> delegate;
    std::unique_ptr<AppShell> shell;
};

} // namespace shelltest
