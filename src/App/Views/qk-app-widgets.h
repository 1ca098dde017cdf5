#pragma once

#include "App/app-user-interface.h"

#include <functional>

// What the application delegate asks of the widgets: the open panel for a library folder,
// the confirmation of an import link and the hiding of menu items in every window's menu
// bar. Main thread.
class QKAppWidgets : public QKAppUserInterface
{
public:
    // Where a chosen library goes (the delegate's openDocumentAtUrl).
    explicit QKAppWidgets(std::function<void(const QUrl &)> openLibrary)
        : m_openLibrary(std::move(openLibrary))
    { }

    void showOpenPanel() override;
    bool confirmImportFromLink(const QString &libraryName, qint64 byteCount) override;
    void hideMenuItems(const QStringList &commands) override;

private:
    std::function<void(const QUrl &)> m_openLibrary;
};
