/*
 * Switches the write bits of a local item and keeps its other permission bits.
 */
#include "Libs/Extensions/read-only.h"

#include "Libs/LoggingCommon/logger.h"

#include <QFile>
#include <QFileInfo>

bool vqSetReadOnly(const QUrl &url, bool readOnly)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        vqLog().dev(QStringLiteral("❌ vqSetReadOnly ") + path + QStringLiteral(": no such item"));
        return false;
    }
    // On Unix, Qt sets the owner's write bit when either WriteOwner or WriteUser is present, so
    // both have to be cleared.
    constexpr QFile::Permissions writeBits
        = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    // Mode 0664 becomes 0444 when made read-only and 0644 when made writable again: group write
    // does not return.
    QFile::Permissions permissions = info.permissions();
    if (readOnly)
        permissions &= ~writeBits;
    else
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (!QFile::setPermissions(path, permissions)) {
        vqLog().dev(QStringLiteral("❌ vqSetReadOnly ") + path
                    + QStringLiteral(": the permissions could not be changed"));
        return false;
    }
    return true;
}
