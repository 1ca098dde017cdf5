/*
 * Recognises a library by its folder's content first and by its content type second, and queues
 * the opening of a URL that passes.
 */
#include "Import/library-url.h"

#include "Database/Storage/info-file.h"
#include "Import/library-opener.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "Platform/QebKit/qeb-queue.h"

bool isLibraryURL(const QUrl &url)
{
    // The info file is read only for an existing local folder. A folder without a readable one can
    // still qualify through its type below.
    if (url.isLocalFile() && vqIsExistingFolder(url)
        && readInfoFile(QUrl::fromLocalFile(url.toLocalFile() + QStringLiteral("/info.json"))))
        return true;
    return vqConformsToAny(url, {UniformType::vqLibrary(), UniformType::vqLibraryAlternative()});
}

void vqOpenLibraryIfPresent(const QUrl &url)
{
    if (!isLibraryURL(url))
        return;
    platform::QebQueue::main(
        [url] {
            if (const std::shared_ptr<LibraryOpener> opener = libraryOpener().get())
                opener->openDocumentAtUrl(url);
        },
        true);
}
