#pragma once

#include <QUrl>

namespace platform {

// Moves the file or folder at the file URL into the user's trash, as the desktop's file
// managers do (the freedesktop trash: the trash of the data home for items on its volume, the
// volume's own trash folder otherwise, each with the ".trashinfo" record that lets the item be
// put back). Returns the item's URL inside the trash. Throws FileError trashFailed, naming the
// item and the reason, for a URL that is not a file URL, an item that does not exist, or a
// volume without a usable trash; the item is then where it was. Safe on any thread.
QUrl trashItem(const QUrl &url);

} // namespace platform
