#pragma once

#include "App/Views/app-shell.h"
#include "App/qk-app-delegate.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/main-thread.h"
#include "Platform/Foundation/user-defaults.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace bench {

// The application's delegate and shell, as the program makes them at start-up, with their
// settings in `defaultsFile`. One per run: the shell is the application's.
struct AppWindowShell
{
    explicit AppWindowShell(const QString &defaultsFile) : defaults(defaultsFile) { }

    platform::UserDefaults defaults;
    QKAppDelegate delegate {&defaults};
    AppShell shell {delegate};
};

// Opens the library folder through the delegate, as a double click does, and waits until its
// window shows the content and the library is ready (its count is set then, after the window
// has loaded). Null when it did not get there.
inline std::shared_ptr<QKFolvaraLibrary> openLibraryWindow(AppWindowShell &app,
                                                           const QString &folder)
{
    app.delegate.openDocumentAtUrl(QUrl::fromLocalFile(folder));
    const std::shared_ptr<QKFolvaraLibrary> opened = QKFolvaraLibrary::currentLibrary();
    if (!opened || opened->windowControllers().empty())
        return nullptr;
    auto *window
        = dynamic_cast<QKFolvaraWindowController *>(opened->windowControllers().front().get());
    if (!window
        || !vqWaitWithEventLoop(
            [&] {
                return window->didFinishLoading() && opened->libraryState() == LibraryState::ready;
            },
            std::chrono::minutes(10)))
        return nullptr;
    return opened;
}

} // namespace bench
