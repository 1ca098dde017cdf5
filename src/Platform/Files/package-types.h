#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Folders that the program treats as one item (a package) rather than as a folder to look
// into: library packages ("folvara-space") and hand-over packages ("folvara-package"). Linux
// has no package bit, so a folder is a package by its extension; this list is the only place
// that says which.
const QStringList &packageExtensions();

// Whether the name ends in "." and a package extension (case-insensitive).
bool hasPackageExtension(const QString &fileName);

// Whether an existing folder (symbolic links followed) lies at the path and has a package
// extension.
bool isPackageFolder(const QString &path);

} // namespace platform
