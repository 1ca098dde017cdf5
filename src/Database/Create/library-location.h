#pragma once

#include <QString>
#include <QUrl>

// Where a new library may be written.

// Whether the folder exists and takes a new file: tried by making and removing one, since
// permission bits do not tell (root ignores them, a read-only file system does not).
bool vqFolderTakesNewFiles(const QString &folder);

// Throws VqLibraryCreateError unless a new library can be written at the URL: it must be a
// file URL (notAFileUrl); what is already there must be a folder (notAFolder) that holds no
// library, that is no "info.json", ".info.json" or "transactions" (holdsLibrary); and the
// folder, or for a new one its nearest existing parent, must take new files
// (unwritableFolder). Writes nothing that stays.
void vqCheckNewLibraryLocation(const QUrl &url);
