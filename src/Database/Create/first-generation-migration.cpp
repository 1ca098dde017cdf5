/*
 * Turns a first-generation library into the change records and asset files of a new one. The entry
 * point checks and opens the old store, then lets vqWriteNewLibrary create the target and call
 * back for the records. That callback walks categories, senders, documents and tags in turn; for
 * each document it first copies the stored files, because the record needs their asset URLs. One
 * asset counter runs through the whole migration. Problems with a single file are logged and leave
 * a gap in the record, while problems with the store end the migration.
 */
#include "Database/Create/first-generation-migration.h"

#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-url.h"
#include "Database/Create/first-generation-store.h"
#include "Database/Create/new-library.h"
#include "Database/Storage/numbered-file-path.h"
#include "Database/Storage/storage.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/path-component.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/ut-type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Conversion rules of the change records.
QVariant textOf(const BaseEntity &record, const QString &attribute)
{
    // A missing attribute stays an invalid QVariant and does not become an empty string. Callers
    // rely on that difference: they test isValid to choose a fallback or to leave something out.
    const QVariant value = record.value(attribute);
    return value.isValid() ? QVariant(value.toString()) : QVariant();
}

qint64 secondsOf(const BaseEntity &record, const QString &attribute)
{
    // Milliseconds are cut to whole seconds, so 1999 ms gives 1. A missing or unreadable date
    // gives 0, unlike dayNumberOf, which answers an invalid value.
    const QDateTime date = record.value(attribute).toDateTime();
    return date.isValid() ? date.toMSecsSinceEpoch() / 1000 : 0;
}

QVariant dayNumberOf(const BaseEntity &record, const QString &attribute)
{
    // The date is moved to local time before the day is taken, so the result depends on the time
    // zone of the computer that migrates. An instant of 23:30 UTC on 1 March is passed on as 00:30
    // on 2 March at UTC+1.
    const QDateTime date = record.value(attribute).toDateTime();
    return date.isValid() ? QVariant(vqDayNumber(date.toLocalTime())) : QVariant();
}

QVariant uidOf(const BaseEntity *related)
{
    // A relation that is not set gives a null link in the change record, the same result as a
    // related record without a uid.
    if (!related)
        return {};
    return textOf(*related, QStringLiteral("uid"));
}

QVariantMap commonKeys(const BaseEntity &record, const char *type)
{
    // The old uid is kept as the new id, which is what lets the links made by uidOf find their
    // records. A record that had none gets a fresh id, since a change needs one.
    const QVariant uid = textOf(record, QStringLiteral("uid"));
    return {{QStringLiteral("_id"), uid.isValid() ? uid : QVariant(vqUUID())},
            {QStringLiteral("_v"), 0},
            {QStringLiteral("_type"), QString::fromLatin1(type)}};
}

// Categories and tags carry title, notes and the archive flag; contacts also an IBAN.
QVariantMap plainChange(const BaseEntity &record, const char *type)
{
    // Starts from the common keys and adds to them; the old "archived" flag becomes "hide". The
    // caller adds "iban" for contacts afterwards.
    QVariantMap change = commonKeys(record, type);
    change.insert(QStringLiteral("title"), textOf(record, QStringLiteral("title")));
    change.insert(QStringLiteral("notes"), textOf(record, QStringLiteral("notes")));
    change.insert(QStringLiteral("hide"), record.flag(QStringLiteral("archived")));
    return change;
}

// Maps an old document to a change record, renaming several attributes on the way: "inbox" becomes
// "star", "archived" becomes "hide", "sender" becomes "contact" and "urlString" becomes "url". The
// two asset arguments are URLs that the caller got from copyStorage, or null where no file was
// copied. Attributes missing in the old store are still written, with a null value.
QVariantMap documentChange(const BaseEntity &doc, const QVariant &asset,
                           const QVariant &assetOriginal)
{
    QVariantMap change = commonKeys(doc, "doc");
    const auto take = [&](const char *key, const QVariant &value) {
        change.insert(QString::fromLatin1(key), value);
    };
    take("created", secondsOf(doc, QStringLiteral("dateCreated")));
    take("updated", secondsOf(doc, QStringLiteral("dateUpdated")));
    for (const char *key : {"title", "name", "reference", "content", "notes", "metaData"})
        take(key, textOf(doc, QString::fromLatin1(key)));
    take("credit", doc.flag(QStringLiteral("credit")));
    take("star", doc.flag(QStringLiteral("inbox")));
    take("hide", doc.flag(QStringLiteral("archived")));
    // The old model has a busy flag too, but its value is not taken over: a migrated document
    // starts out as not busy.
    take("busy", false);
    take("ocr", doc.flag(QStringLiteral("ocr")));
    take("confirmed", doc.flag(QStringLiteral("confirmed")));
    // Amounts are passed on as the store delivers them, without a detour through text, so a
    // missing amount stays null and does not turn into 0.
    for (const char *key : {"gross", "amount", "tax", "exchangeRate"})
        take(key, doc.value(QString::fromLatin1(key)));
    take("currency", textOf(doc, QStringLiteral("currencyCode")));
    for (const char *key : {"date", "paymentDate", "importGroupDate"})
        take(key, dayNumberOf(doc, QString::fromLatin1(key)));
    take("category", uidOf(doc.toOne(QStringLiteral("category"))));
    take("contact", uidOf(doc.toOne(QStringLiteral("sender"))));

    // Tags are stored as a map from tag uid to 1, which works as a set: a document tagged A and B
    // gets {A: 1, B: 1}. A tag without a uid has no key and is left out.
    QVariantMap tags;
    for (const BaseEntity *tag : doc.toMany(QStringLiteral("tags"))) {
        if (const QVariant uid = uidOf(tag); uid.isValid())
            tags.insert(uid.toString(), 1);
    }
    take("tags", tags);
    // The percentage, written as text, is the key and the tax amount is the value. An entry that
    // lacks either number is skipped, since half a pair says nothing.
    QVariantMap taxDetails;
    for (const BaseEntity *value : doc.toMany(QStringLiteral("taxValues"))) {
        const QVariant percent = value->value(QStringLiteral("percent"));
        const QVariant amount = value->value(QStringLiteral("amount"));
        if (percent.isValid() && amount.isValid())
            taxDetails.insert(percent.value<platform::Decimal>().toString(), amount);
    }
    take("taxDetails", taxDetails);
    // The new record has room for one IBAN, so the first bank that has one supplies it. When none
    // does, the "iban" key is absent altogether, whereas the other keys are present with a null
    // value.
    for (const BaseEntity *bank : doc.toMany(QStringLiteral("banks"))) {
        if (const QVariant iban = textOf(*bank, QStringLiteral("iban")); iban.isValid()) {
            take("iban", iban);
            break;
        }
    }
    take("url", textOf(doc, QStringLiteral("urlString")));
    take("asset", asset);
    take("assetOriginal", assetOriginal);
    return change;
}

QString titleForLog(const BaseEntity &record)
{
    // Used for log lines only; the change record keeps the null title.
    const QVariant title = textOf(record, QStringLiteral("title"));
    return title.isValid() ? title.toString() : QStringLiteral("unknown");
}

// The old store named file types by uniform type identifier; assets carry MIME types.
QString mimeTypeOf(const QVariant &uti)
{
    // The generic type is the answer in three cases: no identifier, an identifier that the type
    // lookup does not know, and a known type without a preferred MIME type.
    if (uti.isValid()) {
        if (const auto type = platform::UTType::fromIdentifier(uti.toString())) {
            if (const auto mime = type->preferredMIMEType())
                return *mime;
        }
    }
    return genericDataMimeType.toString();
}

} // namespace

// Works in a strict order: find the file, read it, write it under the current number, and only
// then advance the counter and build the URL. A return before that last step leaves the counter as
// it was, so the next file takes the same number and the assets are numbered without gaps.
std::optional<QString> copyStorage(const BaseEntity *storageEntity, const QString &documentsFolder,
                                   VqStorage &storage, const QString &clientId,
                                   qint64 &assetCounter)
{
    if (!storageEntity)
        return std::nullopt;
    const QString uid = storageEntity->text(QStringLiteral("uid"));
    if (uid.isEmpty())
        return std::nullopt;
    const QString path = QDir(documentsFolder).filePath(uid);
    const QUrl url = QUrl::fromLocalFile(path);
    const QFileInfo info(path);
    // The uid names a file in the folder; one that could reach outside it names none.
    if (!vqIsSafePathComponent(uid) || !info.isFile() || !info.isReadable()) {
        vqLog().warning(QStringLiteral("asset does not exist ") + url.toString());
        return std::nullopt;
    }
    vqLog().info(QStringLiteral("Copying asset file from ") + url.toString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        vqLog().warning(QStringLiteral("Error copying asset file: ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A file of 4 bytes is skipped and one of 5 bytes is copied. An empty result from readAll ends
    // here as well.
    if (bytes.size() < 5) {
        vqLog().warning(QStringLiteral("Asset file is empty or too small, skipping copy: ")
                        + url.toString());
        return std::nullopt;
    }
    // The number is kept in a constant because the file path and the URL must both carry it, while
    // the counter has already moved on when the URL is built.
    const qint64 index = assetCounter;
    // A platform::Error from the path or the write costs this one file only: the document is still
    // migrated, with a null asset.
    try {
        const auto assetPath = vqNumberedFilePath(QStringLiteral("assets"), clientId, index,
                                                  storage.fileExtension());
        storage.write(bytes, *assetPath, VqStorage::WriteMode::createNew);
    } catch (const platform::Error &error) {
        vqLog().warning(QStringLiteral("Error copying asset file: ") + error.message());
        return std::nullopt;
    }
    // The old store keeps the extension but not a file name used here, so a name is made up: "pdf"
    // gives "file.pdf", and no extension gives "file.bin".
    const QVariant extension = storageEntity->value(QStringLiteral("extension"));
    const QString name = extension.isValid() ? QStringLiteral("file.") + extension.toString()
                                             : QStringLiteral("file.bin");
    const AssetContent content
        = assetContentForData(bytes, name, mimeTypeOf(storageEntity->value(QStringLiteral("uti"))));
    ++assetCounter;
    return assetUrlFromAssetContent(content, clientId, index);
}

namespace {

// The change records of the old library, its stored files copied as assets of the new client
// and its settings file beside them.
QVariantList migratedRecords(const FirstGenerationStore &store, const QDir &source,
                             const QUrl &toUrl, VqStorage &storage, const QString &clientId)
{
    // Neither a missing settings file nor a failed copy stops the migration; both are logged and
    // the records follow all the same.
    const QString settings = source.filePath(QStringLiteral("Settings.plist"));
    const QFileInfo settingsInfo(settings);
    if (!settingsInfo.isFile() || !settingsInfo.isReadable()) {
        vqLog().warning(QStringLiteral("Settings.plist does not exist at ")
                        + QUrl::fromLocalFile(settings).toString()
                        + QStringLiteral(", skipping copy."));
    } else {
        QFile copy(settings);
        // QFile::copy does not overwrite, so a file already at the target makes it fail and end up
        // in the log.
        if (!copy.copy(QDir(toUrl.toLocalFile()).filePath(QStringLiteral("Settings.plist"))))
            vqLog().error(QStringLiteral("Error copying Settings.plist: ") + copy.errorString());
    }

    vqLog().info(QStringLiteral("Now for the changes..."));
    // Collects the changes of all four record kinds in one list. Documents refer to categories,
    // contacts and tags by uid alone, so they can be converted before the tags are reached.
    QVariantList changes;
    for (const BaseEntity *category : store.fetch(QStringLiteral("CategoryEntity"))) {
        vqLog().info(QStringLiteral("Migrating category: ") + titleForLog(*category));
        changes << plainChange(*category, "category");
    }
    for (const BaseEntity *sender : store.fetch(QStringLiteral("SenderEntity"))) {
        vqLog().info(QStringLiteral("Migrating contact: ") + titleForLog(*sender));
        QVariantMap change = plainChange(*sender, "contact");
        change.insert(QStringLiteral("iban"), textOf(*sender, QStringLiteral("iban")));
        changes << change;
    }
    const QString documents = source.filePath(QStringLiteral("Documents"));
    // Counts across all documents and is advanced by copyStorage. At the end it equals the number
    // of files copied, which is what the closing log line reports.
    qint64 assetCounter = 0;
    for (const BaseEntity *doc : store.fetch(QStringLiteral("DocumentEntity"))) {
        const QVariant uid = textOf(*doc, QStringLiteral("uid"));
        vqLog().info(
            QStringLiteral("Migrating document: uid=%1 title=%2")
                .arg(uid.isValid() ? uid.toString() : QStringLiteral("?"), titleForLog(*doc)));
        // Follows two relations, from the document to its file record and from there to the
        // storage record. If either is not set, copyStorage receives a null pointer and answers
        // nothing, which becomes a null asset.
        const auto fileOf = [&](const char *relation) -> QVariant {
            const BaseEntity *file = doc->toOne(QString::fromLatin1(relation));
            const auto url = copyStorage(file ? file->toOne(QStringLiteral("storage")) : nullptr,
                                         documents, storage, clientId, assetCounter);
            return url ? QVariant(*url) : QVariant();
        };
        // The document file is copied before the original, which settles the numbering: if the
        // first document has both, they get 0 and 1, and the next file copied gets 2.
        const QVariant asset = fileOf("documentFile");
        const QVariant assetOriginal = fileOf("originalFile");
        changes << documentChange(*doc, asset, assetOriginal);
    }
    for (const BaseEntity *tag : store.fetch(QStringLiteral("TagEntity"))) {
        vqLog().info(QStringLiteral("Migrating tag: ") + titleForLog(*tag));
        changes << plainChange(*tag, "tag");
    }
    vqLog().info(QStringLiteral("Done colleting. Migrated %1 changes, %2 assets")
                     .arg(changes.size())
                     .arg(assetCounter));
    return changes;
}

} // namespace

// Runs in two phases. The source is checked and opened first, and a failure there is thrown as a
// MigrationError while the target is still untouched. After that vqWriteNewLibrary takes over, and
// errors from it are passed on unchanged.
void migrateLibraryToNG(const QUrl &fromUrl, const QUrl &toUrl,
                        const std::optional<QString> &password)
{
    vqLog().info(QStringLiteral("Migrating library from ") + fromUrl.toString()
                 + QStringLiteral(" to ") + toUrl.toString());
    const QDir source(fromUrl.toLocalFile());
    const QString databasePath = source.filePath(QStringLiteral("Database.sqlite"));
    const QFileInfo database(databasePath);
    // Checked before the store is opened so that a missing database has an error code of its own,
    // apart from a database that cannot be opened.
    if (!database.isFile() || !database.isReadable()) {
        const QString message = QStringLiteral("SQLite file does not exist at ")
            + QUrl::fromLocalFile(databasePath).toString();
        vqLog().error(message);
        throw MigrationError(MigrationError::Code::sqliteFileNotFound, message);
    }
    // Declared outside the try block because the store must outlive it: the callback below reads
    // the records from it.
    std::unique_ptr<FirstGenerationStore> store;
    try {
        store = std::make_unique<FirstGenerationStore>(databasePath);
    } catch (const FirstGenerationError &error) {
        // The store's own error type is translated here, so callers need to handle just
        // MigrationError for this phase. The original message is kept as part of the new one.
        vqLog().error(QStringLiteral("Error setupFolvara1CoreDataStack: ") + error.message());
        vqLog().error(QStringLiteral("Could not setup CoreData stack for migration"));
        throw MigrationError(MigrationError::Code::coreDataStackSetupFailed,
                             QStringLiteral("Could not setup CoreData stack for migration: ")
                                 + error.message());
    }
    vqLog().info(QStringLiteral("CoreData stack setup successfully, starting migration..."));

    // Written as any new library is: its info file last, and nothing of it left behind when a
    // step fails.
    const NewLibraryFiles files = vqWriteNewLibrary(
        toUrl,
        [&](VqStorage &storage, const QString &clientId) {
            // Everything but the storage and the client id is captured by reference, which needs
            // the callback to run while this function is still active. The storage and the id come
            // from vqWriteNewLibrary, so assets and records belong to the same new client.
            return migratedRecords(*store, source, toUrl, storage, clientId);
        },
        password);
    vqLog().info(
        QStringLiteral("Created info file at %1 with workspaceId: %2 and localClientId: %3")
            .arg(toUrl.toString(), files.workspaceId, files.clientId));
    vqLog().info(QStringLiteral("Done. Migration completed successfully."));
}
