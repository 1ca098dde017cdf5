#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// Moves the file or folder at the file URL into the user's trash, as the desktop's file
// managers do (the freedesktop trash: the trash of the data home for items on its volume, the
// volume's own trash folder otherwise, each with the ".trashinfo" record that lets the item be
// put back). Returns the item's URL inside the trash. Throws FileError trashFailed, naming the
// item and the reason, for a URL that is not a file URL, an item that does not exist, or a
// volume without a usable trash (no trash on that file system, no permission); the item is
// then where it was. Safe on any thread.
QUrl trashItem(const QUrl &url);

// The same for a path, where the reason does not matter: true when the item went to the trash,
// false when nothing is at the path or the trash cannot take it.
bool moveToTrash(const QString &path);

} // namespace platform
