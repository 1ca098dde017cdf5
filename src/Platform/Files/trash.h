#pragma once

#include <QString>

namespace platform {

// Moves a file or folder to the user's trash (the desktop's trash folder of its file system,
// so the user can put it back); true on success. False when nothing is at the path or the
// trash cannot take it (no trash on that file system, no permission). Any thread.
bool moveToTrash(const QString &path);

} // namespace platform
