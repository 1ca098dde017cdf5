/*
 * Turns relative paths into checked local files and seals or opens their bytes for the concrete
 * storages. write() seals first and hands the result to the virtual writeRaw(); read(),
 * readTransaction() and checksum() start from the virtual readRaw() and differ in whether they
 * open what it gives. writeFileAt() and readFileAt() do the file work below that, and both go
 * through localFile(), which refuses a bad path before the disk is touched. The key and the file
 * extension are shared by these calls and are read without a lock, so they must be set first.
 */
#include "Database/Storage/storage.h"

#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/sealed-file.h"
#include "Database/Storage/storage-error.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/path-component.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/directories.h"
#include "Platform/Files/file-error.h"
#include "Platform/Files/file-io.h"

#include <array>
#include <cerrno>

namespace {

// The warning text, one line an entry; joined with line feeds and no feed after the last.
constexpr std::array<const char *, 14> readmeLines {
    "****************************************************",
    "*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***",
    "****************************************************",
    "",
    "All data in this package is managed by the Folvara application. ",
    "https://www.folvara.app/ ",
    "",
    "Do not make any manual changes, as this will cause data corruption and may result in data "
    "loss!",
    "",
    "Technical details about the library format can be found here: ",
    "https://www.folvara.app/docs/library-format",
    "",
    "Details on audit compliance (GoBD for Germany) can be found here:",
    "https://www.folvara.app/docs/audit-compliance",
};

} // namespace

QString vqStorageReadmeText()
{
    QStringList lines;
    // QString::fromUtf8() decodes each entry, and the join puts feeds only between entries, so the
    // text ends without one.
    for (const char *line : readmeLines)
        lines.append(QString::fromUtf8(line));
    return lines.join(QLatin1Char('\n'));
}

QString vqStorageReadmeFileName()
{
    return QStringLiteral("\u26A0\uFE0F README.txt");
}

QStringList vqStorageClientIdList(const std::optional<QUrl> &libraryFolder)
{
    if (!libraryFolder || !libraryFolder->isLocalFile()) {
        vqLog().warning(QStringLiteral("#sync #read 💥 No transactions folder URL"));
        return {};
    }
    const QString folder = libraryFolder->toLocalFile() + QStringLiteral("/transactions");
    QStringList clientIds;
    std::optional<platform::DirectoryEnumerationError> failure;
    const bool read = platform::enumerateDirectory(
        folder, platform::DirectoryEnumerationOption::skipsSubdirectoryDescendants,
        [&](const platform::DirectoryEntry &entry) {
            // A name that cannot be a client id is not one: it must never become a path.
            if (entry.type == platform::DirectoryEntry::Type::folder
                && vqIsSafePathComponent(entry.name))
                clientIds.append(entry.name);
        },
        [&](const platform::DirectoryEnumerationError &error) {
            // The first access error is kept, so the message gives the earliest cause. Errors of
            // other kinds do not fail the listing by themselves; they matter only when
            // enumerateDirectory() itself answers false, and the message then carries no reason.
            if (!failure && error.kind == platform::DirectoryEnumerationError::Kind::access)
                failure = error;
        });
    // Names gathered before a failure are dropped with the throw, so a caller cannot take a
    // partial list for the full one.
    if (!read || failure) {
        throw platform::FileError(platform::FileError::Code::listingFailed,
                                  QStringLiteral("Could not list ") + folder + QStringLiteral(": ")
                                      + (failure ? failure->reason : QString()));
    }
    return clientIds;
}

// Starts without a key, so write() stores bytes as given until setEncryptionKey() supplies one.
VqStorage::VqStorage() : m_fileExtension(defaultFileExtension.toString()) { }

VqStorage::~VqStorage() = default;

VqStorage::LocalFile VqStorage::localFile(const QStringList &path) const
{
    // Asked anew on each call, so a folder that has gone is noticed at the next access.
    const std::optional<QUrl> folder = url();
    if (!folder || !folder->isLocalFile())
        throw VqStorageError(VqStorageError::Code::storageNotAvailable,
                             QStringLiteral("The library storage is not available"));
    if (path.isEmpty())
        throw VqStorageError(VqStorageError::Code::pathEmpty,
                             QStringLiteral("A library file needs a path"));
    // Checked one by one before the join: afterwards a "/" inside a component could not be told
    // from a separator.
    for (const QString &component : path) {
        if (!vqIsSafePathComponent(component))
            throw VqStorageError(VqStorageError::Code::invalidPathComponent,
                                 QStringLiteral("Refused the path component '%1' of %2")
                                     .arg(component, path.join(QLatin1Char('/'))));
    }
    LocalFile file;
    file.folder = folder->toLocalFile();
    // Trailing slashes go so that the join adds exactly one: "/data/lib/" with ["transactions",
    // "c1"] gives "/data/lib/transactions/c1". The size test keeps a root folder "/" from becoming
    // empty.
    while (file.folder.size() > 1 && file.folder.endsWith(QLatin1Char('/')))
        file.folder.chop(1);
    file.path = file.folder + QLatin1Char('/') + path.join(QLatin1Char('/'));
    return file;
}

QUrl VqStorage::fileUrl(const QStringList &path) const
{
    return QUrl::fromLocalFile(localFile(path).path);
}

std::optional<QByteArray> VqStorage::readFileAt(const QStringList &path, bool relaxed,
                                                std::optional<qint64> maximumSize) const
{
    const LocalFile file = localFile(path);
    // Without relaxed there is no such check, and a missing file surfaces as the error of
    // readFile().
    if (relaxed && !vqIsExistingFile(QUrl::fromLocalFile(file.path)))
        return std::nullopt;
    return platform::readFile(
        file.path,
        {.confinedTo = file.folder,
         .maximumSize = maximumSize.value_or(platform::defaultMaximumReadSize)});
}

void VqStorage::writeReadme()
{
    // Raw on purpose: write() would seal the warning in a library with a key, and nobody could
    // read it in a file browser.
    writeRaw({vqStorageReadmeFileName()}, vqStorageReadmeText().toUtf8());
}

QByteArray VqStorage::write(const QByteArray &data, const QStringList &path, WriteMode mode)
{
    const QByteArray stored = m_encryptionKey ? sealData(data, *m_encryptionKey) : data;
    writeRaw(path, stored, mode);
    return stored;
}

void VqStorage::writeFileAt(const QStringList &path, const QByteArray &data, WriteMode mode,
                            platform::OwnWriteFilter *ownWrites) const
{
    const LocalFile file = localFile(path);
    try {
        platform::writeFileAtomically(file.path, data,
                                      {.createParentFolders = true,
                                       .ownWrites = ownWrites,
                                       .replaceExisting = mode == WriteMode::replace,
                                       .confinedTo = file.folder});
    } catch (const platform::FileError &error) {
        // Only a file already in the way of createNew gets its own code. Every other failure is
        // rethrown as it came, with its type and system error intact.
        if (mode == WriteMode::createNew && error.systemError() == EEXIST)
            throw VqStorageError(VqStorageError::Code::fileExists,
                                 QStringLiteral("A file already exists at %1").arg(file.path));
        throw;
    }
}

std::optional<QByteArray> VqStorage::read(const QStringList &path, std::optional<bool> relaxed,
                                          std::optional<bool> mapped,
                                          std::optional<qint64> maximumSize)
{
    // The limit is meant for the content, but readRaw() measures the stored form, so a limit of
    // 1000 becomes 1000 + sealedOverhead. The parameter is a copy, so the caller's value stays.
    // Without a limit nothing is added and the default bounds the sealed form.
    if (maximumSize && m_encryptionKey)
        *maximumSize += sealedOverhead;
    std::optional<QByteArray> stored = readRaw(path, relaxed, mapped, maximumSize);
    if (!stored || !m_encryptionKey)
        return stored;
    return decryptData(*stored, *m_encryptionKey);
}

std::optional<VqStorage::StoredTransaction> VqStorage::readTransaction(const QString &clientId,
                                                                       qint64 index)
{
    if (index < 0) {
        vqLog().warning(QStringLiteral("#sync Transaction number %1 names no file").arg(index));
        return std::nullopt;
    }
    const std::optional<QStringList> path
        = vqNumberedFilePath(QStringLiteral("transactions"), clientId, index, m_fileExtension);
    if (!path)
        return std::nullopt;
    // Read raw rather than through read(), because the checksum needs the stored bytes, which
    // read() would not hand back from an encrypted library. Errors other than a missing file pass
    // to the caller.
    const std::optional<QByteArray> stored = readRaw(*path, true, false);
    if (!stored)
        return std::nullopt;
    // Content and checksum both start from the stored bytes; with a key only the content is
    // replaced, so the checksum keeps describing the sealed form.
    StoredTransaction transaction {*stored, dataChecksumText(*stored)};
    if (m_encryptionKey)
        transaction.content = decryptData(*stored, *m_encryptionKey);
    return transaction;
}

std::optional<QString> VqStorage::checksum(const QStringList &path)
{
    try {
        // Needs no key, since the stored form is hashed. Not relaxed, so a missing file is an
        // error that the handler below turns into nothing, like any other std::exception; the
        // caller cannot tell these cases apart.
        const std::optional<QByteArray> stored = readRaw(path, false, false);
        if (!stored)
            return std::nullopt;
        return dataChecksumText(*stored);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
