#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Packs everything inside `folder` (files and sub-folders, hidden ones included; symbolic
// links are not followed and are left out) into a new ZIP archive at `archivePath`, the
// folder's entries at the archive's top level, as the platform's archiving tool makes them.
// The archive is written beside its place and moved there when complete, so a failure leaves
// whatever was at `archivePath` before. Throws ArchiveError zipFailed naming the cause.
// Any thread.
void zipFolderContents(const QString &folder, const QString &archivePath);

// The same for the named items of `folder` (paths relative to it, files or folders with all
// they hold), stored under those relative names. An item that is absent, absolute or climbs
// out of the folder fails the whole archive.
void zipItems(const QString &folder, const QStringList &items, const QString &archivePath);

// The entry names of the ZIP archive in their stored order (folders end with "/"); none when
// the file is no readable ZIP archive.
std::optional<QStringList> zipEntryNames(const QString &archivePath);
// The bytes of one entry; none when the archive or the entry cannot be read.
std::optional<QByteArray> zipEntryData(const QString &archivePath, const QString &entryName);

} // namespace platform
