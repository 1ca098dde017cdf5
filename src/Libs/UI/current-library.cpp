/*
 * Gives access to the current library through one process-wide slot, and answers with no library
 * or a plain text form while the slot is empty.
 */
#include "Libs/UI/current-library.h"

platform::InstalledService<CurrentLibrarySource> &currentLibrarySource()
{
    static platform::InstalledService<CurrentLibrarySource> slot;
    return slot;
}

std::shared_ptr<QKFolvaraLibrary> vqCurrentLibrary()
{
    const auto source = currentLibrarySource().get();
    return source ? source->currentLibrary() : nullptr;
}

QString vqLibraryDescription(const QKFolvaraLibrary *library)
{
    if (!library)
        return QStringLiteral("<none>");
    const auto source = currentLibrarySource().get();
    // Without a source the address in hexadecimal still tells libraries apart.
    if (!source)
        return QStringLiteral("<library %1>").arg(quintptr(library), 0, 16);
    return source->describe(*library);
}
