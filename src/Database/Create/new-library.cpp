/*
 * Creates a library folder in a fixed order of steps and takes it back when one of them throws.
 * Both vqWriteNewLibrary overloads end in the one that checks the location, notes in a
 * CreationCleanup what was there, and runs writeLibraryFiles. There the info record is made first,
 * because transaction 0 carries its checksum, while its file is written after the transaction.
 * vqCreateNewLibrary serves the dialog: it turns an exception into false and asks for the library
 * to be opened on success.
 */
#include "Database/Create/new-library.h"

#include "Database/Create/default-records.h"
#include "Database/Create/library-location.h"
#include "Database/Create/sample-library.h"
#include "Database/Create/state-create.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-file.h"
#include "Import/library-opener.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/trash.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What a failed creation takes away again: the folder when it made it (or found it empty),
// else the items it added to a folder that held other things.
class CreationCleanup
{
public:
    explicit CreationCleanup(const QString &folder) : m_folder(folder)
    {
        const QFileInfo info(folder);
        // Hidden and system entries count as content: a folder holding just a dot file is not
        // owned, so undo() leaves the folder itself in place.
        m_ownsFolder = !info.exists()
            || (info.isDir()
                && QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot));
        if (!m_ownsFolder) {
            // Names already present are not noted. In a folder that has "assets" but no
            // "transactions", undo() may remove "transactions" and leaves "assets" alone.
            for (const QString &name : ownItems()) {
                if (!QFileInfo::exists(QDir(folder).filePath(name)))
                    m_added.append(name);
            }
        }
    }

    void undo() const
    {
        if (m_ownsFolder) {
            removeItem(m_folder);
            return;
        }
        for (const QString &name : m_added)
            removeItem(QDir(m_folder).filePath(name));
    }

private:
    // The top-level names a creation can write, including fakeFileName, which the sample
    // generator's callback adds. A step that writes a further top-level name needs an entry here,
    // or undo() leaves it behind in a folder that was not empty.
    static QStringList ownItems()
    {
        return {vqStorageReadmeFileName(),
                infoFileName.toString(),
                hiddenInfoFileName.toString(),
                QStringLiteral("transactions"),
                QStringLiteral("assets"),
                QStringLiteral("Settings.plist"),
                fakeFileName};
    }

    // Into the trash, where the user can look; deleted when the trash refuses, so that no
    // half library stays.
    static void removeItem(const QString &path)
    {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, hence the second test. Names
        // that were noted but never written end here.
        if (!info.exists() && !info.isSymLink())
            return;
        if (platform::moveToTrash(path))
            return;
        // A link to a folder is removed as a file, because removeRecursively() would delete the
        // contents of the folder it points to.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    QString m_folder;
    bool m_ownsFolder = false;
    QStringList m_added;
};

NewLibraryFiles writeLibraryFiles(const QUrl &url, const VqNewLibraryContent &content,
                                  std::optional<QString> password,
                                  const VqStorageMaker &makeStorage)
{
    vqEnsureFolder(url);
    const std::unique_ptr<VqStorage> storage
        = makeStorage ? makeStorage(url) : std::make_unique<VqStorageSystem>(url);
    storage->setFileExtension(VqStorage::defaultFileExtension.toString());
    // The read-me is written before a library key exists; newInfoRecord comes after it.
    storage->setEncryptionKey(std::nullopt);
    storage->writeReadme();

    NewLibraryFiles files;
    files.workspaceId = vqUUID();
    files.clientId = vqUUID();
    // With a password this sets the library key, so the transaction below is sealed.
    const SyncInfoFile info
        = storage->newInfoRecord(files.workspaceId, files.clientId, std::move(password));
    // Computed from the record's bytes while no info file exists yet, so that the transaction can
    // name the checksum of a file written after it.
    files.libraryChecksum = dataChecksumText(syncInfoFileBytes(info));

    // The callback's return value is the payload of transaction 0, so it has to finish first. An
    // exception from it takes the same clean-up path as a failed write.
    const QVariantList records = content(*storage, files.clientId);
    const QByteArray transaction = transactionInitalChanges(records, files.libraryChecksum);
    const std::optional<QStringList> path = vqNumberedFilePath(
        QStringLiteral("transactions"), files.clientId, 0, storage->fileExtension());
    storage->write(transaction, *path, VqStorage::WriteMode::createNew);

    // Compares the bytes as written with the checksum already stored in the transaction. If they
    // differed, transaction 0 would be chained to an info file that is not there, so the creation
    // fails instead.
    if (storage->writeInfoFile(info) != files.libraryChecksum)
        throw VqStorageError(VqStorageError::Code::writeFailed,
                             QStringLiteral("The info file changed while it was written"));
    return files;
}

void logFailure(const QString &path, const std::exception &error)
{
    vqLog().error(QStringLiteral("Failed to create new library at ") + path + QStringLiteral(": ")
                  + QString::fromUtf8(error.what()));
}

} // namespace

// Wraps the fixed records in a callback. Capturing them by reference is enough, since the callback
// runs before this call returns.
NewLibraryFiles vqWriteNewLibrary(const QUrl &url, const QVariantList &records,
                                  std::optional<QString> password,
                                  const VqStorageMaker &makeStorage)
{
    return vqWriteNewLibrary(
        url, [&](VqStorage &, const QString &) { return records; }, std::move(password),
        makeStorage);
}

NewLibraryFiles vqWriteNewLibrary(const QUrl &url, const VqNewLibraryContent &content,
                                  std::optional<QString> password,
                                  const VqStorageMaker &makeStorage)
{
    // cleanPath drops a trailing slash and resolves "..": "/a/b/../Lib/" becomes "/a/Lib". Other
    // URLs keep their full text, so the log can still name them.
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString();
    try {
        vqCheckNewLibraryLocation(url);
    } catch (const std::exception &error) {
        // Refused before anything was written: what is there stays untouched.
        logFailure(path, error);
        throw;
    }
    // Has to stand between the location check and the first write: any later, and it would take
    // the attempt's own files for earlier content.
    const CreationCleanup cleanup(path);
    try {
        return writeLibraryFiles(url, content, std::move(password), makeStorage);
    } catch (const std::exception &error) {
        cleanup.undo();
        logFailure(path, error);
        // A bare throw passes on the original object, so callers can still catch the specific
        // error type.
        throw;
    }
}

bool vqCreateNewLibrary(const QUrl &url, const StateCreate &state,
                        const VqStorageMaker &makeStorage)
{
    std::optional<QString> password;
    // Read only with encryption on, so text left in the field after switching it off does not seal
    // the library.
    if (state.useEncryption())
        password = state.password();
    try {
        vqWriteNewLibrary(url, newLibraryDefaultRecords(state), std::move(password), makeStorage);
    } catch (const std::exception &) {
        return false; // logged
    }
    // Without an installed opener the result is still true, because the library has been written.
    if (const std::shared_ptr<LibraryOpener> opener = libraryOpener().get())
        opener->openDocumentAtUrl(url);
    return true;
}
