#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the application delegate asks of the widgets, which the program installs at start-up
// and tests replace with a recorder. Without one the delegate runs headless: no panel is
// shown, links are not confirmed (so nothing is imported from them). Main thread.
class QKAppUserInterface
{
public:
    virtual ~QKAppUserInterface() = default;

    // The open panel in which the user picks a library; the chosen one is opened through
    // the delegate's openDocumentAtUrl().
    virtual void showOpenPanel() = 0;
    // Asks whether the PDF carried by an application link may be imported into the library
    // named `libraryName`: any web page can open such a link.
    virtual bool confirmImportFromLink(const QString &libraryName, qint64 byteCount) = 0;
    // Hides the first menu item (depth first) routed to each of the commands.
    virtual void hideMenuItems(const QStringList &commands) = 0;
};
