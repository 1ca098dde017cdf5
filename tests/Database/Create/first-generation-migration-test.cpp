/*
 * Migrates copies of a first-generation library and checks the new library in three ways: as files
 * on disk, as the parsed first transaction, and as a database rebuilt by syncing. migrate() does
 * the run and the reading back, and its result feeds most checks. Digests of whole folders taken
 * before and after show that the source is only read and that an existing library is left alone.
 * The last test removes or damages parts of the source to separate what is skipped with a warning
 * from what stops the migration.
 */
#include "Database/Assets/asset-url.h"
#include "Database/Create/first-generation-migration.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-test-device.h"
#include "Database/Sync/transaction-file.h"
#include "Libs/Extensions/dates.h"
#include "Platform/Foundation/decimal.h"
#include "support/decimal-literal.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::dec;

namespace {

// The tests come back to this document because it has a contact, a category, tags, taxes and two
// stored files.
const QString ticketUid = QStringLiteral("DOC00000000000000000000001");

// A copy of the fixture's first-generation library, to migrate or damage.
QString oldLibrary()
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("old"));
    const QString fixture = testenv::fixturePath(QStringLiteral("first-generation/library"));
    // QFile::copy handles single files, so the tree is walked and rebuilt file by file.
    QDirIterator files(fixture, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        // Cutting off the fixture's path keeps the leading slash: ".../library/Documents/X" leaves
        // "/Documents/X", which fits right behind `folder`.
        const QString to = folder + from.mid(fixture.size());
        // The parent folder must exist first, as QFile::copy does not create it.
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QFile::copy(from, to));
        // A copy takes over the permissions of its source. A read-only fixture would otherwise
        // give files the tests could not damage.
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return folder;
}

// Covers path and content of each file, hidden ones too, so added, removed, renamed and changed
// files all show. The full path goes in, so only digests of the same folder can be compared.
QByteArray digestOfTree(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext())
        names << files.next();
    // The iterator promises no order; without sorting, two passes over the same tree could differ.
    names.sort();
    for (const QString &name : names) {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        hash.addData(name.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

// What migrate() read back from the new library. `transaction` is the first one of the creating
// client and `changes` holds its lines again for lookup by id.
struct Migrated
{
    QString folder;
    SyncInfoFile info;
    QString infoChecksum;
    SyncTransactionDescription transaction;
    QMap<QString, QVariantMap> changes; // by "_id"
};

Migrated migrate(const QString &source, const std::optional<QString> &password = {})
{
    Migrated result;
    // The library folder itself does not exist yet, only its parent.
    result.folder = testenv::makeTempFolder(QStringLiteral("new")) + QStringLiteral("/New.folvara");
    migrateLibraryToNG(QUrl::fromLocalFile(source), QUrl::fromLocalFile(result.folder), password);
    VqStorageSystem storage(QUrl::fromLocalFile(result.folder));
    result.info = storage.readStorageInfoFile();
    // Unlocking has to come before the transaction is read, because with a password that file is
    // sealed. The info file stays readable and supplies the encryption settings needed here.
    if (password) {
        EXPECT_TRUE(storage.tryUnlock(*password, *result.info.encryption));
    }
    result.infoChecksum = *storage.checksum({QStringLiteral("info.json")});
    const auto stored = storage.readTransaction(result.info.createClientId.value_or(QString()), 0);
    // EXPECT and a plain `if` are used because ASSERT works only in functions that return void.
    EXPECT_TRUE(stored);
    if (stored) {
        result.transaction = transactionParse(stored->content);
        // Lines with the same id would replace each other, so a size of 9 later also means nine
        // different ids.
        for (const QVariant &line : result.transaction.lines)
            result.changes.insert(line.toMap().value(QStringLiteral("_id")).toString(),
                                  line.toMap());
    }
    return result;
}

} // namespace

TEST(FirstGenerationMigration, RecordsBecomeTheFirstTransactionOfANewClient)
{
    const QString source = oldLibrary();
    // Taken before migrating, to be compared with the same folder afterwards.
    const QByteArray before = digestOfTree(source);
    LogCapture log;
    const Migrated library = migrate(source);
    EXPECT_EQ(digestOfTree(source), before); // the old library is only read

    EXPECT_EQ(library.info.workspaceType, u"folvara2");
    EXPECT_NE(library.info.workspaceId, library.info.createClientId);
    // With no transaction before it, the first one names the checksum of the info file as its
    // predecessor.
    EXPECT_EQ(library.transaction.header.p, library.infoChecksum);
    // 3 categories, 1 contact, 3 documents, 2 tags, archived ones included, in that order.
    QStringList types;
    for (const QVariant &line : library.transaction.lines)
        types << line.toMap().value(QStringLiteral("_type")).toString();
    EXPECT_EQ(types,
              (QStringList {"category", "category", "category", "contact", "doc", "doc", "doc",
                            "tag", "tag"}));
    // Matches a complete message letter by letter, so the expected text must be spelled just as it
    // is logged. The 9 is 3 + 1 + 3 + 2 from the list above.
    EXPECT_TRUE(
        log.messages(VqLogLevel_info).contains(u"Done colleting. Migrated 9 changes, 2 assets"));
    EXPECT_TRUE(QFile::exists(library.folder + QStringLiteral("/Settings.plist")));

    const QVariantMap ticket = library.changes.value(ticketUid);
    EXPECT_EQ(ticket.value(QStringLiteral("title")).toString(), u"Rail ticket");
    // The expected day is worked out in local time, so the test holds in any zone. At UTC+13, noon
    // on 1 March is already 01:00 on 2 March.
    EXPECT_EQ(ticket.value(QStringLiteral("date")).toInt(),
              vqDayNumber(QDateTime(QDate(2023, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime()));
    // Unlike the date, the creation time stays an instant in seconds and needs no local
    // conversion.
    EXPECT_EQ(ticket.value(QStringLiteral("created")).toLongLong(),
              QDateTime(QDate(2023, 3, 2), QTime(8, 30), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(ticket.value(QStringLiteral("star")), true);
    EXPECT_EQ(ticket.value(QStringLiteral("busy")), false);
    EXPECT_EQ(ticket.value(QStringLiteral("contact")).toString(), u"SND00000000000000000000001");
    EXPECT_EQ(ticket.value(QStringLiteral("category")).toString(), u"CAT00000000000000000000002");
    EXPECT_EQ(ticket.value(QStringLiteral("tags")).toMap().keys(),
              (QStringList {"TAG00000000000000000000001", "TAG00000000000000000000002"}));
    const QVariantMap taxes = ticket.value(QStringLiteral("taxDetails")).toMap();
    // Text order again: "19" sorts before "7".
    EXPECT_EQ(taxes.keys(), (QStringList {"19", "7"}));
    EXPECT_EQ(ticket.value(QStringLiteral("url")).toString(), u"https://example.com/ticket");

    // The stored files became assets 0 and 1 of the new client, bytes unchanged.
    const auto asset = assetInfoFromAssetUrl(ticket.value(QStringLiteral("asset")).toString());
    const auto original
        = assetInfoFromAssetUrl(ticket.value(QStringLiteral("assetOriginal")).toString());
    // Both URLs must have parsed before they are dereferenced below.
    ASSERT_TRUE(asset && original);
    EXPECT_EQ(asset->clientId, library.info.createClientId);
    EXPECT_EQ(asset->index, 0);
    EXPECT_EQ(original->index, 1);
    EXPECT_EQ(asset->name, u"file.pdf");
    EXPECT_EQ(asset->type, u"application/pdf"); // the old type identifier as a MIME type
    // Asset 0 is read straight from disk, past the storage class. Its bytes can be compared with
    // the source only because no password was given.
    QFile copied(library.folder + QStringLiteral("/assets/") + *library.info.createClientId
                 + QStringLiteral("/1/0.dat"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    QFile stored(source + QStringLiteral("/Documents/STO00000000000000000000001"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), stored.readAll());

    const QVariantMap note = library.changes.value(QStringLiteral("DOC00000000000000000000002"));
    EXPECT_EQ(note.value(QStringLiteral("iban")).toString(),
              u"DE89370400440532013000"); // from its bank
    EXPECT_EQ(note.value(QStringLiteral("hide")), true);
    EXPECT_EQ(note.value(QStringLiteral("currency")).toString(), u"USD");
    EXPECT_FALSE(note.contains(QStringLiteral("asset")));
    const QVariantMap bare = library.changes.value(QStringLiteral("DOC00000000000000000000003"));
    // A missing date leaves the key out, whereas a missing creation time is written as 0.
    EXPECT_FALSE(bare.contains(QStringLiteral("date")));
    EXPECT_EQ(bare.value(QStringLiteral("created")).toLongLong(), 0);
    EXPECT_TRUE(bare.value(QStringLiteral("tags")).toMap().isEmpty());
}

TEST(FirstGenerationMigration, TheNewLibraryRebuildsItsDatabaseWithRecordsValuesAndDates)
{
    const Migrated library = migrate(oldLibrary());
    SyncTestDevice device(library.folder);
    // Reads the migrated files into the device's database; the record lookups below depend on it.
    ASSERT_TRUE(device.sync());
    // The cast gives null for a missing record and for one of another class, so one check covers
    // both.
    const auto ticket = std::dynamic_pointer_cast<DocumentSchema>(
        device.db.recordWithUid(DocumentSchema::entityName.toString(), ticketUid));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->title(), u"Rail ticket");
    EXPECT_EQ(ticket->gross(), dec("119"));
    EXPECT_EQ(ticket->currencyCode(), u"EUR");
    // The old store kept instants; the document keeps the day they fall on here.
    EXPECT_EQ(ticket->date()->date(),
              QDateTime(QDate(2023, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime().date());
    EXPECT_EQ(ticket->vqTaxDetailsObject().value(QStringLiteral("19")), dec("19"));
    EXPECT_TRUE(ticket->confirmed());
}

TEST(FirstGenerationMigration, WithAPasswordEverythingButTheInfoAndWarningFilesIsSealed)
{
    const Migrated library = migrate(oldLibrary(), QStringLiteral("correct horse"));
    ASSERT_TRUE(library.info.encryption);
    // The title is readable because migrate() unlocked the storage before parsing.
    EXPECT_EQ(library.changes.value(ticketUid).value(QStringLiteral("title")).toString(),
              u"Rail ticket");
    QDirIterator files(library.folder, QDir::Files, QDirIterator::Subdirectories);
    int sealed = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (path.endsWith(QLatin1String(".dat"))) {
            ++sealed;
            // "Rail" comes from the ticket's title in the transaction and "%PDF" begins a stored
            // document. Finding either would mean the file was written in the clear.
            EXPECT_FALSE(bytes.contains("Rail") || bytes.startsWith("%PDF")) << path.toStdString();
        }
        // Applies to every file, the unsealed ones included: the password must not be written
        // anywhere.
        EXPECT_FALSE(bytes.contains("correct horse")) << path.toStdString();
    }
    // The count also keeps the loop from passing because it found no data files.
    EXPECT_EQ(sealed, 3); // the transaction and two assets
}

TEST(FirstGenerationMigration, MissingPartsAreSkippedAndBadSourcesRefused)
{
    // No settings file and stored files missing or too small: the rest migrates.
    const QString source = oldLibrary();
    QFile::remove(source + QStringLiteral("/Settings.plist"));
    // This file is the ticket's asset and the next one its original, so one document meets both
    // cases: a file that is missing and one of four bytes.
    QFile::remove(source + QStringLiteral("/Documents/STO00000000000000000000001"));
    QFile small(source + QStringLiteral("/Documents/STO00000000000000000000002"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("1234");
    // Closing flushes the four bytes before the migration looks at the file.
    small.close();
    LogCapture log;
    const Migrated library = migrate(source);
    // All nine records survive; only the two asset keys are gone from the ticket.
    EXPECT_EQ(library.changes.size(), 9);
    EXPECT_FALSE(library.changes.value(ticketUid).contains(QStringLiteral("asset")));
    EXPECT_FALSE(library.changes.value(ticketUid).contains(QStringLiteral("assetOriginal")));
    const QString warnings = log.messages(VqLogLevel_warning).join(u'\n');
    EXPECT_TRUE(warnings.contains(u"Settings.plist does not exist at "));
    EXPECT_TRUE(warnings.contains(u"asset does not exist "));
    EXPECT_TRUE(warnings.contains(u"Asset file is empty or too small, skipping copy: "));

    // No database, or one that is no first-generation store: refused before anything is
    // written at the destination.
    const struct
    {
        const char *name;
        // Receives the folder of a fresh copy and spoils it for one case.
        std::function<void(const QString &)> damage;
        MigrationError::Code code;
    } cases[] = {
        {"no database",
         [](const QString &folder) { QFile::remove(folder + QStringLiteral("/Database.sqlite")); },
         MigrationError::Code::sqliteFileNotFound},
        {"damaged database",
         [](const QString &folder) {
             QFile file(folder + QStringLiteral("/Database.sqlite"));
             // WriteOnly truncates, so nothing of the real database remains behind the new text.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not a database");
         },
         MigrationError::Code::coreDataStackSetupFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own copy, so the damage does not add up.
        const QString broken = oldLibrary();
        c.damage(broken);
        const QString destination
            = testenv::makeTempFolder(QStringLiteral("dest")) + QStringLiteral("/New");
        try {
            // Only a MigrationError is caught; an exception of another type fails the test.
            migrateLibraryToNG(QUrl::fromLocalFile(broken), QUrl::fromLocalFile(destination), {});
            ADD_FAILURE() << "migrated";
        } catch (const MigrationError &error) {
            EXPECT_EQ(error.code(), c.code);
        }
        // A refusal must not leave even an empty folder behind.
        EXPECT_FALSE(QFileInfo::exists(destination));
    }

    // A place that already holds a library is never written over.
    const QString source2 = oldLibrary();
    const Migrated first = migrate(source2);
    const QByteArray existing = digestOfTree(first.folder);
    // The type of the error is left open; what counts is the digest compared next.
    EXPECT_ANY_THROW(
        migrateLibraryToNG(QUrl::fromLocalFile(source2), QUrl::fromLocalFile(first.folder), {}));
    EXPECT_EQ(digestOfTree(first.folder), existing);
}
