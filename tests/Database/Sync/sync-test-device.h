#pragma once

#include "Database/Storage/numbered-file-path.h"
#include "Database/Sync/transaction-file.h"
#include "Platform/Store/managed-object-context.h"
#include "support/library-database.h"
#include "sync-test-library.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// One machine of a library: its own copy of the library folder (what a sync tool keeps in
// step), its own database and per-machine status, and its sync manager observing the main
// context as an open library's does.
class SyncTestDevice
{
public:
    // A device of the library whose info file is in `infoFrom` (none: a new library, or the
    // one already in `folder`), unlocked with `password` when it is encrypted.
    explicit SyncTestDevice(const QString &folder, const QString &infoFrom = {},
                            std::optional<QString> password = {})
    {
        if (!infoFrom.isEmpty()) {
            QDir().mkpath(folder);
            QFile::copy(infoFrom + QStringLiteral("/info.json"),
                        folder + QStringLiteral("/info.json"));
        }
        library = SyncTestLibrary::create(folder, std::move(password));
        manager = library->open();
        manager->attachChangeObserver(db.main());
    }
    ~SyncTestDevice() { library->close(); }

    // A private context of the main context in which remote changes are applied.
    std::shared_ptr<platform::ManagedObjectContext> remoteContext() const
    {
        auto moc = platform::ManagedObjectContext::create(
            platform::ManagedObjectContext::ConcurrencyType::privateQueue);
        moc->setParentContext(db.main());
        moc->setOrigin(vqSyncRemoteOrigin);
        return moc;
    }
    // One sync round as the sync operation runs it: apply, then save.
    bool sync() { return manager->applyRemoteChangesAndSave(remoteContext()); }

    QString clientId() const { return manager->config().localClientId; }
    QString folder() const { return library->folder(); }

    // Writes transaction `index` of a client with these change objects, chained to
    // `previousHash` (the info file's checksum for none); returns its checksum.
    QString writeRemote(const QString &clientId, qint64 index, const QVariantList &changes,
                        std::optional<QString> previousHash = {}, qint64 timestamp = 1'700'000'000)
    {
        if (!previousHash)
            previousHash = library->storage()->checksum({QStringLiteral("info.json")});
        const QByteArray data = transactionData(changes, timestamp, previousHash, {});
        const auto path = vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                             library->storage()->fileExtension());
        // Another machine's file: written beside the open library, not through it.
        VqStorageSystem writer(*library->fileURL());
        writer.setFileExtension(library->storage()->fileExtension());
        writer.write(data, *path);
        return *library->storage()->checksum(*path);
    }
    // The file of a client's transaction.
    QString transactionPath(const QString &clientId, qint64 index) const
    {
        const auto path = vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                             library->storage()->fileExtension());
        return folder() + QLatin1Char('/') + path->join(QLatin1Char('/'));
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<SyncTestLibrary> library;
    std::shared_ptr<VqSyncManager> manager;
};

// The transaction files of one library folder that another lacks, copied over as a sync tool
// would; returns their paths relative to the folder.
inline QStringList copyNewTransactions(const QString &from, const QString &to)
{
    QStringList copied;
    const QString root = from + QStringLiteral("/transactions");
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative
            = QStringLiteral("transactions/") + QDir(root).relativeFilePath(path);
        const QString target = to + QLatin1Char('/') + relative;
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).path());
        if (QFile::copy(path, target))
            copied.append(relative);
    }
    return copied;
}
