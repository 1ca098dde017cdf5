#pragma once

#include "Platform/Foundation/installed-service.h"

#include <QUrl>

class QKFolvaraLibrary;

// What the library document asks of the code that makes, migrates and copies libraries
// (Database/Create). That code works on the open library and its import queue, so it sits
// above the library, which reaches it only through here; installAppServices() installs it.
// Without one no migration is offered, a sample library's PDFs are not rendered and no copy
// is saved. Main thread.
class LibraryCreationServices
{
public:
    virtual ~LibraryCreationServices() = default;

    // Offers to migrate the first-generation library found at `url` into a new one.
    virtual void offerMigration(const QUrl &url) = 0;
    // Queues the rendering of a generated sample library's PDFs on its suspended import queue;
    // nothing for any other library.
    virtual void startSampleRendering(QKFolvaraLibrary &library) = 0;
    // The command "save a copy", as a package or with `isFolder` as a plain folder.
    virtual void saveCopy(QKFolvaraLibrary &library, bool isFolder) = 0;
};

platform::InstalledService<LibraryCreationServices> &libraryCreationServices();
