#pragma once

#include <QUrl>

// Conflict versions of a library folder: when two machines changed the folder while apart, the
// cloud drive keeps the losing state beside the current one. Its files are folded back into
// the current folder, so that no device's transactions or assets are lost: the current folder
// wins for every file it can read; a version only adds files it lacks or cannot read. A
// version is discarded only after every file it had to give was copied; one whose copies
// failed stays for the next pass. Nothing here throws. Versions come from
// platform::CloudProvider::shared().

// True when conflict versions were found and processed. False, with the warning
// "Not current url …", when the URL is not the item's current version.
bool resolveConflictsAt(const QUrl &localURL);

// Copies the files of one conflict version that the current folder lacks or cannot read;
// empty files are never copied. True when every such copy succeeded (or none was needed);
// each failure is a user warning with the "icloud" help link.
bool mergeConflictFile(const QUrl &from, const QUrl &to);

// Discards the item's resolved conflict versions; a failure is logged as an error.
void removeOtherVersions(const QUrl &url);
