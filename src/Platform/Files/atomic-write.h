#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace platform {

class OwnWriteFilter;
struct ParentFolder;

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
    // When set, the path must lie below this folder, and nothing between them, the target
    // included, may be a symbolic link: such a link is refused with FileError::linkRefused
    // naming it, and nothing is written. Folders are made and opened one by one below it.
    QString confinedTo {};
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

// The same write for bytes that come in parts, so that a large file need not be held whole:
// the constructor makes the parent folders (as the options say) and the temporary file,
// append() adds a part to it, commit() flushes it, puts it in place and flushes the folder.
// Each throws FileError as writeFileAtomically does. Destroyed without a successful commit(),
// the writer removes the temporary file and the target stays as it was. One thread at a time;
// it may be handed from one thread to another.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString &path, const AtomicWriteOptions &options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    void append(QByteArrayView data);
    void commit();

private:
    class Temporary;
    QString m_path;
    AtomicWriteOptions m_options;
    std::unique_ptr<ParentFolder> m_parent; // outlives the temporary file made in it
    std::unique_ptr<Temporary> m_temporary;
};

} // namespace platform
