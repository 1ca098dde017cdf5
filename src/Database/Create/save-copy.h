#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class QKFolvaraLibrary;
class StateCreate;

// Saving a copy of the open library: the commands ask for the place through the creation
// dialog in its copy mode, and the answer queues a full or a stripped copy (full-copy.h,
// stripped-copy.h) on the library's import queue, where it counts in the import progress and
// is awaited by the library's close. Main thread.

// The command "save a copy" (as a package, or as a plain folder with `isFolder`): nothing
// unless the library is ready.
void vqSaveCopyAs(QKFolvaraLibrary &library, bool isFolder);

// The proposed name: the library's name without extension, a blank, the localised
// "save.copy.appendix" and the library's extension ("Taxes copy.folvara-space"; a folder
// without extension gives "Taxes copy"). "Folvara" stands in for a library without a URL.
QString vqCopyDefaultName(const QKFolvaraLibrary &library);

// The dialog's answer: queues the copy the state asks for (the password only when encryption
// is on). Nothing without an import module.
void vqSaveCopyConfirmed(const std::shared_ptr<QKFolvaraLibrary> &library, const QUrl &url,
                         const StateCreate &state);
