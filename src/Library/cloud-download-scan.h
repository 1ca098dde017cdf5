#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

// Which files of a library folder the cloud drive has not yet brought to this machine (per
// platform::CloudProvider::shared()): regular files, hidden ones left out, whose download
// status is present and not current (an older local copy counts). Folders whose name, in lower
// case, is excluded ("assets" by default) are not entered: document files are fetched when a
// document is shown. Unreadable entries are skipped. Runs on the caller's thread.
inline const QStringList vqCloudDownloadExcludedFolders {QStringLiteral("assets")};

// The files in walk order; with `stopAtFirst` the walk ends at the first one. `isCancelled`,
// when given, is asked before each entry and ends the walk with what was found so far.
QList<QUrl> vqCollectFilesNeedingDownload(const QUrl &folder, bool stopAtFirst = false,
                                          const std::function<bool()> &isCancelled = {},
                                          const QStringList &excluded
                                          = vqCloudDownloadExcludedFolders);

// Whether any file of the folder needs a download; stops at the first.
bool vqDirectoryNeedsICloudDownload(const QUrl &folder);
