#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

class OwnWriteFilter;

struct AtomicWriteOptions
{
    bool createParentFolders = true;
    // Told about the temporary file, the folders made and the file put in place, so that a
    // watcher of the folder does not report them.
    OwnWriteFilter *ownWrites = nullptr;
    // False: an existing target is never replaced. The complete new file is put in place only
    // where nothing is, in one step, so two writers of one path cannot both win; the loser
    // gets writeFailed with EEXIST as its system error.
    bool replaceExisting = true;
};

// Writes the bytes so that a crash at any moment leaves either the old file or the new one,
// never a part: they go to a temporary file beside the target, which is flushed to the disk
// and then renamed over the target; last the folder is flushed so the rename itself lasts.
// An existing target keeps its permissions. Throws FileError (writeFailed, or
// folderCreationFailed for the parents); on failure the target is untouched and the temporary
// file removed. Two writers of one path at once both succeed, the later rename winning.
// Safe on any thread.
void writeFileAtomically(const QString &path, QByteArrayView data,
                         const AtomicWriteOptions &options = {});

} // namespace platform
