#pragma once

#include "Database/CoreData/context-helpers.h"
#include "Database/Sync/sync-manager.h"
#include "Database/Sync/sync-state-files.h"
#include "Library/qk-folvara-library.h"
#include "Platform/Store/managed-object.h"
#include "support/test-environment.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>

namespace libtest {

// The titles of the library's documents, sorted.
inline QStringList documentTitles(QKFolvaraLibrary &library)
{
    QStringList result;
    const auto moc = library.mainContext();
    if (!moc)
        return result;
    const auto records = vqFetch(*moc, QStringLiteral("DocumentSchema"), std::nullopt);
    moc->performAndWait([&] {
        for (const auto &record : records)
            result.append(record->value(u"title").toString());
    });
    result.sort();
    return result;
}

// A new document of that title (its uid made from it), saved as the user saves.
inline void addTitledDocument(QKFolvaraLibrary &library, const QString &title)
{
    const auto moc = library.mainContext();
    moc->performAndWait([&] {
        const auto record = moc->insertNewObject(u"DocumentSchema");
        record->setValue(u"uid", QStringLiteral("doc-") + QString(title).replace(' ', '-'));
        record->setValue(u"title", title);
    });
    library.saveDocument();
}

// Removes this machine's data of the library (status and database): the next opening is
// built from the library's logs alone, under a new client id.
inline void forgetLocalData(const QString &folder)
{
    const SyncInfoFile info = *readInfoFile(QUrl::fromLocalFile(folder));
    QDir(localLocationFolderUrl(info.workspaceId, QUrl::fromLocalFile(folder)).toLocalFile())
        .removeRecursively();
}

// The file of the library's next own transaction (numbers below a thousand), once the edits
// saved so far are stored.
inline QString nextTransactionPath(const QString &folder, const QKFolvaraLibrary &library)
{
    const auto manager = library.syncManager();
    manager->waitForWrites();
    return folder + QStringLiteral("/transactions/") + manager->config().localClientId
        + QStringLiteral("/1/") + QString::number(manager->statusStorage().value().localIndex)
        + QStringLiteral(".dat");
}

// Every file below the folder with its bytes, by relative path.
inline QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), testenv::fileBytes(path));
    }
    return files;
}

} // namespace libtest
