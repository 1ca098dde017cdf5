#pragma once

#include <QUrl>

// Makes the file (or folder) at a file URL read-only or writable again; true on success. On
// Linux this is the write permission: read-only removes every write bit, writable again gives
// the owner write access. The immutable attribute is not used: it needs root and also forbids
// renaming and deleting. A URL that is not a file URL, or a missing item, gives false.
bool vqSetReadOnly(const QUrl &url, bool readOnly);
