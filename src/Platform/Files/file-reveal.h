#pragma once

#include <QList>
#include <QUrl>

namespace platform {

// Shows the files in the desktop's file manager with them selected: the freedesktop
// FileManager1 service's ShowItems on the session bus. Where no such service answers, the
// folder of the first file is opened instead. Returns at once; the answer of the bus is awaited
// on the calling thread's event loop, so the caller's thread must have one. Non-file URLs are
// left out; nothing happens for an empty list.
void revealInFileManager(const QList<QUrl> &files);

} // namespace platform
