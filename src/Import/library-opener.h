#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QUrl>

// Opens a library folder as a document and shows its window, as the application's document
// controller does for a library the user picks. Creators call it for the library they have
// just written, the import for a library it was handed; the shell installs the document
// controller's opener at start-up, tests a recorder. Main thread.
class LibraryOpener
{
public:
    virtual ~LibraryOpener() = default;
    virtual void openDocumentAtUrl(const QUrl &url) = 0;
};

// Without an installed opener nothing is opened and nothing is reported.
platform::InstalledService<LibraryOpener> &libraryOpener();

// Asks the installed opener to open the library on a later turn of the main loop, once the
// work that wrote it has returned. Any thread.
void vqOpenLibraryLater(const QUrl &url);
