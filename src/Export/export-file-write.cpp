#include "Export/export-file-write.h"

#include "Library/library-errors.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"

bool writeExportFile(const QUrl &url, QByteArrayView bytes, const QString &logPrefix)
{
    try {
        platform::writeFileAtomically(url.toLocalFile(), bytes,
                                      platform::AtomicWriteOptions {.createParentFolders = false});
        return true;
    } catch (const platform::FileError &error) {
        vqLog().userWarn(logPrefix + error.message());
        vqPresentError(std::make_exception_ptr(error));
        return false;
    }
}
