/*
 * Builds a small two-client library on disk and gives the tests what they need to copy it and look
 * at the result. The constructor of the fixture writes the info file first, then the assets, then
 * each client's transactions, because a transaction carries the asset URLs and the checksum of
 * what precedes it. The free functions name a destination, open a storage on a folder and read its
 * transactions back for comparison. The recorders at the end take the place of alerts and of the
 * library opener, so that a test can run unattended and check afterwards what was shown, asked or
 * opened.
 */
#pragma once

#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-url.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/transaction-file.h"
#include "Import/library-opener.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace copytest {

// A library of two clients as two machines wrote it: client A with a document whose file is
// whole, one whose file was damaged after it was referenced (the corrupt asset), and this
// device's and another device's watched folder; client B with a document whose file never
// arrived (the missing asset), a document that was later deleted, and optionally a gap, its
// transaction 2 missing before transaction 3.
struct CopyTestLibrary
{
    // Has no trailing slash; transactionFile() adds the separator itself.
    QString folder;
    QString workspaceId = vqUUID();
    QString clientA = vqUUID();
    QString clientB = vqUUID();
    // lateDoc appears only in client B's transaction 3, so a reader that stops at the gap does not
    // see it.
    QString wholeDoc = vqUUID(), corruptDoc = vqUUID(), missingDoc = vqUUID(),
            deletedDoc = vqUUID(), lateDoc = vqUUID();
    QString ownFolder = vqUUID(), otherFolder = vqUUID();
    QByteArray wholeBytes = QByteArrayLiteral("%PDF-1.4 whole document");
    // These bytes lie in the file, while the asset URL is made from a different text in the
    // constructor. wholeBytes serves as both.
    QByteArray corruptBytes = QByteArrayLiteral("%PDF-1.4 damaged on disk");

    // Sealed with `password` when one is given.
    explicit CopyTestLibrary(bool withGap, const QString &name = QStringLiteral("Source"),
                             const std::optional<QString> &password = std::nullopt)
    {
        folder = testenv::makeTempFolder(QStringLiteral("copysource")) + QLatin1Char('/') + name
            + QStringLiteral(".folvara-space");
        QDir().mkpath(folder);
        // One storage object does all the writing, so the extension set on it next holds for
        // assets and transactions alike.
        VqStorageSystem storage(QUrl::fromLocalFile(folder));
        storage.setFileExtension(VqStorage::defaultFileExtension.toString());
        storage.writeReadme();
        // The returned text is the `previous` value of transaction 0 of both clients, so the info
        // file has to exist before any transaction is built.
        const QString info = storage.writeNewInfoFile(workspaceId, clientA, password);

        const QString wholeUrl = writeAsset(storage, clientA, 0, wholeBytes, wholeBytes);
        // Reference and file disagree here: the URL describes "as it was stored", the file holds
        // corruptBytes.
        const QString corruptUrl = writeAsset(
            storage, clientA, 1, QByteArrayLiteral("%PDF-1.4 as it was stored"), corruptBytes);
        // Empty stored bytes make writeAsset() skip the file but still return a URL. Index 0 is
        // free again because each client numbers its own assets.
        const QString missingUrl
            = writeAsset(storage, clientB, 0, QByteArrayLiteral("%PDF never arrived"), {});

        QString previous = info;
        previous = write(storage, clientA, 0, {doc(wholeDoc, wholeUrl)}, previous);
        previous = write(storage, clientA, 1,
                         {doc(corruptDoc, corruptUrl), source(ownFolder, vqDeviceId()),
                          source(otherFolder, QStringLiteral("another-device"))},
                         previous);
        // An update carries only the changed keys next to type, id and version. The asset is not
        // repeated, so a reader has to merge this with version 1 from transaction 0.
        previous = write(storage, clientA, 2,
                         {QVariantMap {{QStringLiteral("_type"), QStringLiteral("doc")},
                                       {QStringLiteral("_id"), wholeDoc},
                                       {QStringLiteral("_v"), 2},
                                       {QStringLiteral("title"), QStringLiteral("Renamed")}}},
                         previous);

        // Client B's chain starts at the info file again and does not follow client A's last
        // transaction.
        previous = info;
        previous = write(storage, clientB, 0, {doc(missingDoc, missingUrl), doc(deletedDoc, {})},
                         previous);
        // A deletion is one more change, version 2 with `_deleted` set; the record's first version
        // stays in transaction 0.
        previous = write(storage, clientB, 1,
                         {QVariantMap {{QStringLiteral("_type"), QStringLiteral("doc")},
                                       {QStringLiteral("_id"), deletedDoc},
                                       {QStringLiteral("_v"), 2},
                                       {QStringLiteral("_deleted"), true}}},
                         previous);
        // Transaction 2 is empty, so taking it away loses no record. What is left to notice is
        // that transaction 3 names a predecessor that is not there.
        previous = write(storage, clientB, 2, {}, previous);
        previous = write(storage, clientB, 3, {doc(lateDoc, {})}, previous);
        if (withGap)
            QFile::remove(transactionFile(clientB, 2));
    }

    // The extension is spelled out here, while write() takes it from the storage. Both must be the
    // same, or the constructor would find no file to remove for the gap.
    QString transactionFile(const QString &clientId, qint64 index) const
    {
        return folder + QLatin1Char('/')
            + vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                 QStringLiteral(".dat"))
                  ->join(QLatin1Char('/'));
    }

    // The documents that are not deleted.
    QStringList liveDocuments() const { return {wholeDoc, corruptDoc, missingDoc, lateDoc}; }

private:
    static QVariantMap doc(const QString &uid, const QString &assetUrl)
    {
        QVariantMap change {{QStringLiteral("_type"), QStringLiteral("doc")},
                            {QStringLiteral("_id"), uid},
                            {QStringLiteral("_v"), 1},
                            {QStringLiteral("_deleted"), false},
                            {QStringLiteral("created"), 1'700'000'000},
                            {QStringLiteral("title"), QStringLiteral("Invoice ") + uid.left(4)},
                            {QStringLiteral("busy"), false}};
        // A document without a file lacks the key altogether instead of holding an empty URL.
        if (!assetUrl.isEmpty())
            change.insert(QStringLiteral("asset"), assetUrl);
        return change;
    }

    static QVariantMap source(const QString &uid, const QString &deviceId)
    {
        return {{QStringLiteral("_type"), QStringLiteral("source")},
                {QStringLiteral("_id"), uid},
                {QStringLiteral("_v"), 1},
                {QStringLiteral("_deleted"), false},
                {QStringLiteral("created"), 1'700'000'000},
                {QStringLiteral("did"), deviceId},
                // A folder that exists, so that opening the library asks nothing about it.
                {QStringLiteral("folderPath"),
                 testenv::makeTempFolder(QStringLiteral("inbox-") + uid.left(4))},
                {QStringLiteral("active"), true}};
    }

    // The asset URL of `referenced`; `stored` is what lies in the file (none: no file).
    static QString writeAsset(VqStorage &storage, const QString &clientId, qint64 index,
                              const QByteArray &referenced, const QByteArray &stored)
    {
        // File path and URL use the same client and index, which is how the URL leads to the file.
        if (!stored.isEmpty())
            storage.write(stored,
                          *vqNumberedFilePath(QStringLiteral("assets"), clientId, index,
                                              storage.fileExtension()));
        // Depends on `referenced` alone, so the URL comes out the same whether the file is whole,
        // damaged or absent.
        return assetUrlFromAssetContent(assetContentForData(referenced, QStringLiteral("scan.pdf"),
                                                            QStringLiteral("application/pdf")),
                                        clientId, index);
    }

    static QString write(VqStorage &storage, const QString &clientId, qint64 index,
                         const QVariantList &changes, const QString &previous)
    {
        // Only transaction 0 names a device. The time grows with the index, so transaction 3 gets
        // 1'700'000'003 and the order in time follows the numbering.
        const QByteArray stored = storage.write(
            transactionData(changes, 1'700'000'000 + index, previous,
                            index == 0 ? std::optional(clientId + QStringLiteral("-device"))
                                       : std::nullopt),
            *vqNumberedFilePath(QStringLiteral("transactions"), clientId, index,
                                storage.fileExtension()));
        // The checksum is taken of the bytes storage.write() returned, not of the data handed to
        // it. The caller must pass it on as `previous` of the next index to keep the chain whole.
        return dataChecksumText(stored);
    }
};

// Only the surrounding temporary folder is made; the returned path itself is not created here.
inline QString copyPlace(const QString &name = QStringLiteral("Copy.folvara-space"))
{
    return testenv::makeTempFolder(QStringLiteral("copy")) + QLatin1Char('/') + name;
}

// Uses the same default extension as the fixture, so numbered files are found under the names they
// were written with. It does not unlock: for a sealed library the caller does that before reading.
inline std::unique_ptr<VqStorageSystem> storageOf(const QString &folder)
{
    auto storage = std::make_unique<VqStorageSystem>(QUrl::fromLocalFile(folder));
    storage->setFileExtension(VqStorage::defaultFileExtension.toString());
    return storage;
}

// The transactions of a client in the copy, parsed.
inline QList<SyncTransactionDescription> transactionsOf(VqStorage &storage, const QString &clientId)
{
    QList<SyncTransactionDescription> result;
    // The first index that cannot be read ends the list. With the gap at 2, client B gives
    // transactions 0 and 1, and 3 is not reached.
    for (qint64 index = 0;; ++index) {
        const auto stored = storage.readTransaction(clientId, index);
        if (!stored)
            return result;
        result.append(transactionParse(stored->content));
    }
}

// The first match in transaction order wins. For wholeDoc that is version 1 from transaction 0,
// not the later rename. An unknown id gives an empty map.
inline QVariantMap lineOf(const QList<SyncTransactionDescription> &transactions, const QString &uid)
{
    for (const auto &transaction : transactions) {
        for (const QVariant &line : transaction.lines) {
            if (line.toMap().value(QStringLiteral("_id")) == uid)
                return line.toMap();
        }
    }
    return {};
}

inline std::int64_t liveCount(platform::ManagedObjectContext &moc, QStringView entity)
{
    return vqCount(moc, entity.toString(),
                   platform::Predicate::fromFormat(u"(deleted_ <> TRUE)", {}));
}

// What the copies showed and opened.
class AlertRecorder : public platform::AlertPresenter
{
public:
    // The bar stays when there is no further information, so a bare "Done" is recorded as "Done|".
    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        shown.append(message + QLatin1Char('|') + information.value_or(QString()));
    }
    // Answers at once with `answer`, which a test sets beforehand to play a refusal.
    bool confirm(const QString &message, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        confirmed.append(message);
        return answer;
    }
    QStringList shown;
    QStringList confirmed;
    bool answer = true;
};

// Swaps the presenter for the length of a scope. Nested installs must end in reverse order, or an
// older presenter would be put back too early.
struct AlertInstall
{
    // The initializer list reads the current presenter before the body replaces it.
    explicit AlertInstall(std::shared_ptr<platform::AlertPresenter> presenter)
        : previous(platform::alertPresenter())
    {
        platform::setAlertPresenter(std::move(presenter));
    }
    ~AlertInstall() { platform::setAlertPresenter(previous); }
    std::shared_ptr<platform::AlertPresenter> previous;
};

// Notes the URLs and opens nothing.
class OpenRecorder : public LibraryOpener
{
public:
    void openDocumentAtUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

} // namespace copytest
