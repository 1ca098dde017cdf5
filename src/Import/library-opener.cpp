/*
 * Holds the process-wide slot for the installed opener and posts open requests to the main queue,
 * where the slot is read only when the request runs.
 */
#include "Import/library-opener.h"

#include "Platform/QebKit/qeb-queue.h"

platform::InstalledService<LibraryOpener> &libraryOpener()
{
    static platform::InstalledService<LibraryOpener> service;
    return service;
}

void vqOpenLibraryLater(const QUrl &url)
{
    platform::QebQueue::main(
        [url] {
            if (const std::shared_ptr<LibraryOpener> opener = libraryOpener().get())
                opener->openDocumentAtUrl(url);
        },
        true);
}
