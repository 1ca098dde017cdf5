#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Folders that the program treats as one item (a package) rather than as a folder to look
// into: library packages ("folvara-space") and hand-over packages ("folvara-package"). Linux
// has no package bit, so a folder is a package by its extension: the extensions of the declared
// types that conform to "com.apple.package" (ut-type-table.cpp).
const QStringList &packageExtensions();

// Whether the name ends in "." and a package extension (case-insensitive).
bool hasPackageExtension(const QString &fileName);

// Whether an existing folder (symbolic links followed) lies at the path and has a package
// extension.
bool isPackageFolder(const QString &path);

} // namespace platform
