/*
 * Reads the database of a first-generation library through the store and checks records, typed
 * values and relations against the fixture. Tests that change or damage something work on copies
 * or on files they write themselves, using plain SQLite connections for the changes. The store is
 * then expected to read what is still in the write-ahead log, to leave the source folder unchanged
 * and to report unusable files with a fitting code.
 */
#include "Database/Create/first-generation-store.h"
#include "Platform/Foundation/decimal.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::dec;

namespace {

// The fixture itself, which the tests only read; anything to be changed goes through
// databaseCopy().
QString fixtureDatabase()
{
    return testenv::fixturePath(QStringLiteral("first-generation/library/Database.sqlite"));
}

// A copy of the fixture library's database in a fresh folder, to change or damage.
QString databaseCopy()
{
    const QString path = testenv::makeTempFolder(QStringLiteral("first-generation"))
        + QStringLiteral("/Database.sqlite");
    EXPECT_TRUE(QFile::copy(fixtureDatabase(), path));
    // The copy inherits the fixture's permissions, so write access is granted before SQLite
    // changes it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// A connection to the file that has run `sql`; the caller closes it.
sqlite3 *connectionThatRan(const QString &path, const char *sql)
{
    // The connection is handed back open because closing the last one would fold the write-ahead
    // log into the database and delete it.
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    return db;
}

// Takes only the files directly in the folder, sorted by name. That includes SQLite's side files
// next to the database, so one that appears or vanishes changes the digest.
QByteArray digestOfFolder(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        hash.addData(name.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

// Keeps the order of the records, and one without a title gives an empty string, so the result
// shows both order and gaps.
QStringList titles(const std::vector<const BaseEntity *> &records)
{
    QStringList list;
    for (const BaseEntity *record : records)
        list << record->text(QStringLiteral("title"));
    return list;
}

const BaseEntity *byUid(const FirstGenerationStore &store, const QString &uid)
{
    // Fetching the base class also yields records of its subclasses, so one search finds
    // documents, tags and the rest. The pointer comes from the store and is not the caller's to
    // free.
    for (const BaseEntity *record : store.fetch(QStringLiteral("BaseEntity"))) {
        if (record->text(QStringLiteral("uid")) == uid)
            return record;
    }
    return nullptr;
}

} // namespace

TEST(FirstGenerationStore, ReadsRecordsValuesAndRelations)
{
    const FirstGenerationStore store(fixtureDatabase());
    EXPECT_EQ(store.fetch(QStringLiteral("BaseEntity")).size(), 17u);
    // One record fewer than above: it belongs to the base class or another branch, not to this
    // subclass.
    EXPECT_EQ(store.fetch(QStringLiteral("WorkspaceRelatedEntity")).size(), 16u);
    EXPECT_EQ(titles(store.fetch(QStringLiteral("DocumentEntity"))),
              (QStringList {QStringLiteral("Rail ticket"), QStringLiteral("Note"), QString()}));

    const BaseEntity *ticket = byUid(store, QStringLiteral("DOC00000000000000000000001"));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->value(QStringLiteral("gross")).value<platform::Decimal>(), dec("119"));
    EXPECT_EQ(ticket->value(QStringLiteral("tax")).value<platform::Decimal>(), dec("19"));
    // Names that several classes use sit in numbered columns; each record reads its own.
    EXPECT_EQ(ticket->text(QStringLiteral("currencyCode")), u"EUR");
    // The store returns the instant in UTC. Turning it into a local day is left to the migration.
    EXPECT_EQ(ticket->value(QStringLiteral("date")).toDateTime(),
              QDateTime(QDate(2023, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(ticket->value(QStringLiteral("dateCreated")).toDateTime(),
              QDateTime(QDate(2023, 3, 2), QTime(8, 30), Qt::UTC));
    EXPECT_TRUE(ticket->flag(QStringLiteral("confirmed")));
    EXPECT_TRUE(ticket->flag(QStringLiteral("inbox")));
    EXPECT_FALSE(ticket->flag(QStringLiteral("credit")));
    // An attribute without a value and a name that does not exist both give an invalid value, with
    // no error.
    EXPECT_FALSE(ticket->value(QStringLiteral("paymentDate")).isValid());
    EXPECT_FALSE(ticket->value(QStringLiteral("noSuchAttribute")).isValid());

    const BaseEntity *sender = ticket->toOne(QStringLiteral("sender"));
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->entityName(), u"SenderEntity");
    EXPECT_EQ(sender->text(QStringLiteral("iban")), u"DE02120300000000202051");
    EXPECT_EQ(sender->toOne(QStringLiteral("bank"))->text(QStringLiteral("iban")),
              u"DE89370400440532013000");
    // Compares pointers, so following the relation back must lead to the very same ticket object,
    // not to an equal one.
    EXPECT_EQ(sender->toMany(QStringLiteral("documents")), std::vector {ticket});
    EXPECT_EQ(ticket->toOne(QStringLiteral("sender")), sender); // the same record object

    EXPECT_EQ(titles(ticket->toMany(QStringLiteral("tags"))),
              (QStringList {QStringLiteral("tax 2023"), QStringLiteral("refund")}));
    const auto taxes = ticket->toMany(QStringLiteral("taxValues"));
    // Guards the two index accesses below.
    ASSERT_EQ(taxes.size(), 2u);
    EXPECT_EQ(taxes[0]->value(QStringLiteral("percent")).value<platform::Decimal>(), dec("19"));
    EXPECT_EQ(taxes[0]->value(QStringLiteral("amount")).value<platform::Decimal>(), dec("19"));
    EXPECT_EQ(taxes[1]->value(QStringLiteral("amount")).value<platform::Decimal>(), dec("0"));

    const BaseEntity *category = ticket->toOne(QStringLiteral("category"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->text(QStringLiteral("title")), u"Rail");
    // An ordered list keeps its order, not that of the keys.
    EXPECT_EQ(titles(category->toOne(QStringLiteral("parent"))->toMany(QStringLiteral("children"))),
              (QStringList {QStringLiteral("Air"), QStringLiteral("Rail")}));

    // Two steps lead from a document to its stored file. The uid found there is also the name of
    // the file in the library's Documents folder.
    const BaseEntity *storage
        = ticket->toOne(QStringLiteral("documentFile"))->toOne(QStringLiteral("storage"));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->text(QStringLiteral("uid")), u"STO00000000000000000000001");
    EXPECT_EQ(storage->text(QStringLiteral("extension")), u"pdf");
    EXPECT_EQ(ticket->toOne(QStringLiteral("originalFile"))
                  ->toOne(QStringLiteral("storage"))
                  ->text(QStringLiteral("uti")),
              u"public.jpeg");

    const BaseEntity *note = byUid(store, QStringLiteral("DOC00000000000000000000002"));
    EXPECT_EQ(note->text(QStringLiteral("currencyCode")), u"USD");
    EXPECT_EQ(note->value(QStringLiteral("gross")).value<platform::Decimal>(), dec("12.5"));
    EXPECT_EQ(note->value(QStringLiteral("exchangeRate")).value<platform::Decimal>(), dec("0.9"));
    EXPECT_TRUE(note->flag(QStringLiteral("archived")));
    ASSERT_EQ(note->toMany(QStringLiteral("banks")).size(), 1u);
    // Followed from the document to its bank and back, the relation ends at the note again, so
    // both directions are filled.
    EXPECT_EQ(note->toMany(QStringLiteral("banks"))[0]->toMany(QStringLiteral("documents")),
              std::vector {note});
    EXPECT_TRUE(note->toMany(QStringLiteral("tags")).empty());
    // An unset to-one relation gives a null pointer, whereas an empty to-many relation gives an
    // empty list.
    EXPECT_EQ(note->toOne(QStringLiteral("sender")), nullptr);
}

TEST(FirstGenerationStore, SeesChangesStillInTheLogAndLeavesTheSourceAsItWas)
{
    const QString path = databaseCopy();
    // A connection that keeps the write-ahead log open: its last record is only in the log.
    sqlite3 *writer
        = connectionThatRan(path,
                            "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                            "INSERT INTO ZBASEENTITY (Z_PK, Z_ENT, Z_OPT, ZUID, ZTITLE) VALUES "
                            "(100, 10, 1, 'TAG00000000000000000000099', 'in the log');");
    // Confirms the setup: without a log file the rest would pass without testing anything.
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    const QString folder = QFileInfo(path).path();
    const QByteArray before = digestOfFolder(folder);
    {
        // The inner block destroys the store before the second digest, so traces left by its
        // closing would be found too.
        const FirstGenerationStore store(path);
        EXPECT_TRUE(titles(store.fetch(QStringLiteral("TagEntity"))).contains(u"in the log"));
    }
    EXPECT_EQ(digestOfFolder(folder), before);
    // Closed only after the comparison, because closing checkpoints the log and so changes the
    // folder by itself.
    sqlite3_close(writer);
}

TEST(FirstGenerationStore, BadFilesGiveTheirError)
{
    using Code = FirstGenerationError::Code;
    const QString folder = testenv::makeTempFolder(QStringLiteral("bad"));
    // Writes a file and returns its path. The QFile closes when the lambda ends, so the bytes are
    // on disk before a store opens them.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QFile fixture(fixtureDatabase());
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();

    const QString otherDatabase = folder + QStringLiteral("/other.sqlite");
    // A valid SQLite database that merely lacks the expected tables, which must be told apart from
    // a damaged one.
    sqlite3_close(connectionThatRan(otherDatabase, "CREATE TABLE notes (text TEXT)"));

    // Half of the good file keeps SQLite's header but lacks pages, so it is damaged in another way
    // than plain text. The two expect the same code.
    const struct
    {
        const char *name;
        QString path;
        Code code;
    } cases[] = {
        {"missing file", folder + QStringLiteral("/none.sqlite"), Code::cannotOpen},
        {"a folder", folder, Code::cannotOpen},
        {"text", write(QStringLiteral("text.sqlite"), "not a database at all"), Code::damaged},
        {"another database", otherDatabase, Code::notFirstGeneration},
        {"cut off", write(QStringLiteral("cut.sqlite"), good.left(good.size() / 2)), Code::damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FirstGenerationStore store(c.path);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "read without an error";
        } catch (const FirstGenerationError &error) {
            EXPECT_EQ(error.code(), c.code) << error.message().toStdString();
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

TEST(FirstGenerationStore, NamesFromTheFileNeverReachAStatement)
{
    const QString path = databaseCopy();
    // The added column and table have names that contain SQL. Pasted into a statement, the first
    // would cut it short and the second would drop the table of records.
    sqlite3_close(
        connectionThatRan(path,
                          "ALTER TABLE ZBASEENTITY ADD COLUMN \"ZX FROM ZBASEENTITY; --\" TEXT;"
                          "CREATE TABLE \"Z_1X; DROP TABLE ZBASEENTITY\" (Z_6TAGS INTEGER, "
                          "Z_10DOCUMENT INTEGER);"));
    const FirstGenerationStore store(path);
    // The same 17 records as in the unchanged fixture: the odd names neither stopped the reading
    // nor altered its result.
    EXPECT_EQ(store.fetch(QStringLiteral("BaseEntity")).size(), 17u);
}
