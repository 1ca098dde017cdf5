#pragma once

#include "Database/Storage/info-file.h"
#include "Platform/Crypto/symmetric-key.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace platform {
class OwnWriteFilter;
}

// The only way to the bytes of a library folder. Every file is named by a relative path, a
// list of components below the folder (the last one names the file): ["info.json"],
// ["transactions", client id, "1", "5.dat"]. A storage hides where the folder is, how it is
// reached, and whether the library is encrypted: once it holds the library key, write() seals
// and read() opens, while the raw operations pass bytes as they are stored.
//
// Every component of a path must name one item (vqIsSafePathComponent): paths are built from
// client ids and names that other devices wrote, and none of them may reach outside the folder.
// For the same reason nothing below the folder is followed as a symbolic link, for reading or
// writing: anyone with access to a shared folder can replace a client's folder by a link, and
// such a link is refused (platform::FileError::linkRefused, naming it) with nothing written.
// Only regular files are read.
//
// There are two kinds: VqStorageFileCoordinator for an open library and VqStorageSystem for a
// folder that a creator is making. Neither holds a lock: the key and the file extension are set
// while a library is being opened or created, before any transaction or asset is read or
// written, and only read afterwards.
class VqStorage
{
public:
    // Transaction and asset files of current libraries end in ".dat".
    static constexpr QStringView defaultFileExtension = u".dat";
    // Transactions and assets lie in numbered folders of at most this many entries.
    static constexpr qint64 entriesPerFolder = 1000;

    VqStorage();
    virtual ~VqStorage();
    VqStorage(const VqStorage &) = delete;
    VqStorage &operator=(const VqStorage &) = delete;

    // The library folder, or none when it is gone.
    virtual std::optional<QUrl> url() const = 0;

    // Appended to the last component of transaction and asset files; ".dat", or empty for
    // libraries of folder format 2 and older.
    const QString &fileExtension() const { return m_fileExtension; }
    void setFileExtension(const QString &extension) { m_fileExtension = extension; }

    // The library key; kept in memory only, never written, logged or shown.
    const std::optional<platform::crypto::SymmetricKey> &encryptionKey() const
    {
        return m_encryptionKey;
    }
    void setEncryptionKey(std::optional<platform::crypto::SymmetricKey> key)
    {
        m_encryptionKey = std::move(key);
    }

    // The file URL of a relative path, every component but the last as a folder. Throws
    // VqStorageError: storageNotAvailable without url() (or one that is no file URL), pathEmpty for
    // no component, invalidPathComponent for an empty, "." or ".." component or one holding "/".
    virtual QUrl fileUrl(const QStringList &path) const;

    // Whether a write may replace an existing file. Files that must never be lost (assets)
    // are written with createNew: the new file appears whole or not at all.
    enum class WriteMode { replace, createNew };

    // The bytes exactly as given, replacing the file atomically (old or new, never half),
    // parent folders made as needed. Throws the path errors and platform::FileError; with
    // createNew, VqStorageError::fileExists when something is already at the path, which is
    // then left untouched.
    virtual void writeRaw(const QStringList &path, const QByteArray &data,
                          WriteMode mode = WriteMode::replace)
        = 0;
    // The bytes as stored. With `relaxed`, a path that names no file (missing, or a folder)
    // gives nothing; otherwise that is the file system's error. `mapped` is accepted for the
    // callers' sake: reads are always into memory. A file of more than `maximumSize` bytes
    // (without one, platform::defaultMaximumReadSize) is a read error. Throws the path errors
    // and FileError.
    virtual std::optional<QByteArray>
    readRaw(const QStringList &path, std::optional<bool> relaxed = {},
            std::optional<bool> mapped = {}, std::optional<qint64> maximumSize = {})
        = 0;
    // The client ids that have a folder in "transactions".
    virtual QStringList clientIds() = 0;

    // The library key for the password: derived with the record's salt and count (100,000
    // without one) and proven by opening the record's sealed test value, whatever it holds, so
    // that libraries of other writers unlock too. None, with a warning, when the record lacks a
    // usable salt or test value. The password is wiped once the key is derived. Throws
    // VqStorageError::unsafeKeyDerivation for a count below 10,000 or above 10,000,000, and
    // platform::CryptoError when derivation or opening fails: a wrong password fails the test
    // value's authentication.
    virtual std::optional<platform::crypto::SymmetricKey>
    vqRestoreKey(QString password, const SyncEncryptionInfo &info);

    // Writes the warning text "⚠️ README.txt" (never sealed), replacing an existing one.
    virtual void writeReadme();

    // Writes the bytes, sealed under a new nonce when the storage has a key, and answers them
    // exactly as stored: the hash chain of transactions is built on the stored form. Sealing
    // errors are thrown before anything is written.
    QByteArray write(const QByteArray &data, const QStringList &path,
                     WriteMode mode = WriteMode::replace);
    // The content of a file, opened when the storage has a key (platform::CryptoError when it
    // does not open); nothing as readRaw() gives nothing. `maximumSize` bounds the content (the
    // sealed form may be that much longer than it).
    std::optional<QByteArray> read(const QStringList &path, std::optional<bool> relaxed = {},
                                   std::optional<bool> mapped = {},
                                   std::optional<qint64> maximumSize = {});

    struct StoredTransaction
    {
        QByteArray content; // opened in an encrypted library
        QString checksum; // checksum text of the bytes as stored, before opening
    };
    // Transaction `index` of a client (transactions/<client>/<distributed path><extension>),
    // read relaxed: nothing when the file is missing, and nothing with a warning for a negative
    // index.
    std::optional<StoredTransaction> readTransaction(const QString &clientId, qint64 index);

    // The checksum text of the stored bytes of a file; nothing when it cannot be read. For
    // ["info.json"] this is the library checksum.
    std::optional<QString> checksum(const QStringList &path);

    // Info file and encryption (info-file.cpp, library-encryption.cpp).

    // Reads "info.json" raw (a missing file is the read error), throws VqStorageError::noData
    // for an empty file and VqJSONError for an invalid one. Folder format 2 and older clears
    // fileExtension(). Throws VqStorageError::encryptionRecordMissing when the file has no
    // encryption record although this storage holds a key or this machine has met the library
    // encrypted: such a library would otherwise be written in the clear.
    SyncInfoFile readStorageInfoFile();
    // Writes the info file of a new library (with an encryption record and the storage's key
    // when a password is given; an empty text is a password too) and answers the library
    // checksum.
    QString writeNewInfoFile(const QString &workspaceId, const QString &clientId,
                             std::optional<QString> password);
    // The info record of a new library (apiVersion 5, "folvara2", created now by this device),
    // without writing it; with a password the key is derived and set as writeNewInfoFile does,
    // so that a creator can seal its files before the info file marks the folder as a library.
    SyncInfoFile newInfoRecord(const QString &workspaceId, const QString &clientId,
                               std::optional<QString> password);
    // Derives a new key from the password with a new salt, makes it the storage's key and
    // answers the record that tests it. Throws platform::CryptoError.
    SyncEncryptionInfo createEncryptionInfo(QString password);
    // Writes "info.json" and then the same bytes to ".info.json" (an error of the first stops
    // the second), unsealed, and answers the library checksum. Throws
    // VqStorageError::encryptionRecordMissing for a record without encryption while the storage
    // holds a key, and the write errors.
    QString writeInfoFile(const SyncInfoFile &info);
    // Restores the key; true and the key set when the password opens the library, false (with
    // a log line that never holds the password) otherwise.
    bool tryUnlock(QString password, const SyncEncryptionInfo &encryption);

protected:
    // Writes the file of a relative path atomically for writeRaw(), confined to the folder,
    // turning the refusal of createNew into fileExists.
    void writeFileAt(const QStringList &path, const QByteArray &data, WriteMode mode,
                     platform::OwnWriteFilter *ownWrites = nullptr) const;
    // The file of a relative path, confined to the folder; with `relaxed`, nothing when no
    // file is there.
    std::optional<QByteArray> readFileAt(const QStringList &path, bool relaxed,
                                         std::optional<qint64> maximumSize) const;

private:
    struct LocalFile
    {
        QString folder; // the library folder, without a trailing "/"
        QString path; // the file below it
    };
    // The checks of fileUrl().
    LocalFile localFile(const QStringList &path) const;

    QString m_fileExtension;
    std::optional<platform::crypto::SymmetricKey> m_encryptionKey;
    // The workspace whose info file this storage read last, to remember that it is encrypted.
    QString m_workspaceId;
};

// The client ids of a library folder: the names of the sub-folders of its "transactions"
// folder, files beside them and names that could not be a folder name ignored. Without a
// folder: the warning "#sync #read 💥 No transactions folder URL" and an empty list. A
// "transactions" folder that cannot be read throws platform::FileError. Not coordinated.
QStringList vqStorageClientIdList(const std::optional<QUrl> &libraryFolder);

// The warning text of "⚠️ README.txt", as written.
QString vqStorageReadmeText();
// The file name "⚠️ README.txt": warning sign, variation selector 16, a blank, "README.txt".
QString vqStorageReadmeFileName();
