// The object store against hand-written sqlite3 doing the same work on the same data: an
// insert of 10,000 documents in one save, a fetch by predicate and sort of 10,000 of 100,000
// documents, and a count.
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"
#include "Platform/Store/store-value-codec.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

using namespace platform;

// Held by both databases during the fetch and count benchmarks.
constexpr int storedDocuments = 100000;
// Written in each round of the insert benchmarks, into a new database.
constexpr int insertedDocuments = 10000;
// The generated categories are c0 to c9 and the queries ask for c3, so a value below 4 would leave
// them without results.
constexpr int categories = 10; // one in ten documents is fetched

// A document as the library holds it: the common attributes and the document's own ones.
ModelDescription documentModel()
{
    // Attributes are optional and without an index unless told otherwise. The four indexed ones,
    // uid, category, contact and date, have their counterparts in the CREATE INDEX statements of
    // HandWritten; keep them alike, or the two sides no longer do the same work.
    const auto a
        = [](const char *name, AttributeType type, bool optional = true, bool indexed = false) {
              return AttributeSpec {QString::fromLatin1(name), type, optional, {}, indexed};
          };
    ModelDescription model;
    model.entities.append(EntitySpec {
        "BaseSchema",
        {},
        {},
        false,
        {a("uid", AttributeType::text, true, true), a("title", AttributeType::text),
         a("name", AttributeType::text), a("notes", AttributeType::text),
         a("type", AttributeType::text), a("archived", AttributeType::boolean),
         a("deleted_", AttributeType::boolean), a("dateCreated", AttributeType::date),
         a("dateUpdated", AttributeType::date), a("linksJson", AttributeType::bytes),
         a("syncHistory_", AttributeType::bytes), a("syncTime_", AttributeType::integer64, false)},
        {}});
    // Inherits the 12 attributes of BaseSchema and adds 21, which makes the 33 columns of
    // columnList. The order is binding: HandWritten::insert() pairs attributes and columns by
    // position alone.
    model.entities.append(EntitySpec {"DocumentSchema",
                                      "BaseSchema",
                                      {},
                                      false,
                                      {a("amount", AttributeType::decimal),
                                       a("asset", AttributeType::text),
                                       a("busy", AttributeType::boolean, false),
                                       a("category", AttributeType::text, true, true),
                                       a("confirmed", AttributeType::boolean, false),
                                       a("contact", AttributeType::text, true, true),
                                       a("content", AttributeType::text),
                                       a("credit", AttributeType::boolean, false),
                                       a("currencyCode", AttributeType::text),
                                       a("date", AttributeType::date, true, true),
                                       a("doctype", AttributeType::text),
                                       a("dueDate", AttributeType::date),
                                       a("exchangeRate", AttributeType::decimal),
                                       a("gross", AttributeType::decimal),
                                       a("iban", AttributeType::text),
                                       a("ocr", AttributeType::boolean, false),
                                       a("paymentDate", AttributeType::date),
                                       a("star", AttributeType::boolean, false),
                                       a("statusCode", AttributeType::integer32),
                                       a("tagsJson", AttributeType::text),
                                       a("tax", AttributeType::decimal)},
                                      {}});
    return model;
}

// The values of one generated document, by attribute name, in the model's attribute order.
struct Document
{
    // Indexed by the attribute's index in the entity; an invalid QVariant stands for null.
    std::vector<QVariant> values;
};

// The same seed and count give the same documents. The values are drawn one after another from one
// generator, so adding, removing or moving a draw changes everything after it.
std::vector<Document> makeDocuments(const EntityDescription &entity, int count, unsigned seed)
{
    std::mt19937_64 random(seed);
    static const char *const titles[]
        = {"Invoice 2024-0815 Bürobedarf Müller GmbH", "Receipt fuel station",
           "Hosting plan / monthly", "Train ticket Berlin-München"};
    // 26 characters from an alphabet of exactly 32, without i, l, o and s. The remainder by 32
    // reaches every character and never the closing zero of the array.
    const auto uid = [&] {
        static constexpr char alphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
        QString id(26, QLatin1Char('0'));
        for (QChar &c : id)
            c = QLatin1Char(alphabet[random() % 32]);
        return id;
    };
    // Whole cents with the exponent -2, from 0.00 to 9999.99: 123456 becomes 1234.56, with no
    // detour through floating point.
    const auto money
        = [&] { return QVariant::fromValue(Decimal::fromParts(random() % 1000000, -2, false)); };
    // A moment in the roughly 6.3 years after September 2020, to the millisecond, so that equal
    // dates, which would leave the sort order open, are rare.
    const auto when = [&] {
        return QDateTime::fromMSecsSinceEpoch(
            qint64(1'600'000'000'000LL + qint64(random() % 200'000'000'000LL)));
    };
    std::vector<Document> documents(static_cast<std::size_t>(count));
    for (Document &d : documents) {
        d.values.resize(std::size_t(entity.attributeCount()));
        // The name has to be an attribute of the entity, as the index found for it is used without
        // a check.
        const auto set = [&](const char *name, QVariant value) {
            d.values[std::size_t(entity.attributeIndex(QString::fromLatin1(name)))]
                = std::move(value);
        };
        // Starts from the model's initial values, because the calls below leave six attributes
        // alone: type, linksJson, syncHistory_, credit, dueDate and exchangeRate. It has to come
        // first, or it would overwrite what they set.
        for (const AttributeDescription *attribute : entity.attributes())
            d.values[std::size_t(attribute->index())] = attribute->initialValue();
        set("uid", uid());
        set("title", QString::fromUtf8(titles[random() % 4]));
        set("name", QStringLiteral("RE-%1").arg(random() % 100000));
        set("notes",
            random() % 3 ? QVariant() : QVariant(QStringLiteral("paid by card, see mail")));
        set("archived", false);
        set("deleted_", random() % 50 == 0);
        set("dateCreated", when());
        set("dateUpdated", when());
        set("syncTime_", qint64(random() % 1000));
        set("amount", money());
        set("asset",
            QStringLiteral("asset:///%1/%2/scan.pdf?t=application/pdf&s=%3&d=%4")
                .arg(uid())
                .arg(random() % 10000)
                .arg(random() % 1000000)
                .arg(uid()));
        set("busy", false);
        set("category", QStringLiteral("c%1").arg(random() % categories));
        set("confirmed", random() % 2 == 0);
        set("contact", uid());
        set("content",
            QStringLiteral(
                "Rechnung Nr. %1 Betrag EUR Datum Steuer 19% IBAN DE89 3704 0044 0532 0130 00")
                .arg(random()));
        set("currencyCode", QStringLiteral("EUR"));
        set("date", when());
        set("doctype", uid());
        set("gross", money());
        set("iban", QStringLiteral("DE89370400440532013000"));
        set("ocr", random() % 4 == 0);
        set("paymentDate", random() % 2 ? QVariant(when()) : QVariant());
        set("star", random() % 10 == 0);
        set("statusCode", random() % 5 ? QVariant() : QVariant(333));
        set("tagsJson", QStringLiteral("{\"%1\":true}").arg(uid()));
        set("tax", money());
    }
    return documents;
}

// ---- the object store ----------------------------------------------------------------------

struct ObjectStore
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<ManagedObjectContext> context;

    // Opens or creates the database at the path: first the coordinator with the model, then the
    // file, then the context that works through the coordinator.
    explicit ObjectStore(const QString &path)
    {
        coordinator = PersistentStoreCoordinator::create(
            ManagedObjectModel::fromDescription(documentModel()));
        coordinator->addPersistentStore(QString::fromLatin1(PersistentStore::sqliteType),
                                        QUrl::fromLocalFile(path));
        // Bound to the main thread, where the fixture and the benchmarks use it.
        context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::mainQueue);
        context->setPersistentStoreCoordinator(coordinator);
    }

    // Creates an object for each document and writes them all in a single save, the counterpart of
    // the single transaction in HandWritten::insert().
    void insert(const std::vector<Document> &documents)
    {
        // The entity belongs to this store's own model, while the documents were laid out by
        // another model object. Both come from documentModel(), so the indexes agree and the
        // values can be set by position.
        const EntityDescription &entity
            = *coordinator->managedObjectModel().entityNamed(u"DocumentSchema");
        for (const Document &d : documents) {
            const ManagedObjectPtr object = context->insertNewObject(entity);
            for (int i = 0; i < entity.attributeCount(); ++i)
                object->setValueAt(i, d.values[std::size_t(i)]);
        }
        context->save();
        // Comes after the save, so that the context goes into the next operation without the
        // objects just inserted.
        context->reset();
    }
};

// Asks for the same documents in the same order as the SELECT in HandWritten::fetch(); change them
// together. One in ten has the category and one in fifty of those is deleted, so about 100,000 *
// 0.1 * 0.98 = 9,800 are found.
FetchRequest fetchRequest()
{
    FetchRequest request(QStringLiteral("DocumentSchema"));
    request.setPredicate(
        Predicate::fromFormat(u"(deleted_ <> TRUE) AND category == %@", {QStringLiteral("c3")}));
    request.setSortDescriptors({SortDescriptor(QStringLiteral("date"), false)});
    return request;
}

// ---- hand-written sqlite3 ------------------------------------------------------------------

// What a hand-written program keeps of a fetched document: the values in Qt's types.
struct DocumentRow
{
    // The primary key, which is not in columnList: SQLite assigns it on insert, and fetch()
    // selects it separately in front.
    qint64 key;
    QString uid, title, name, notes, type;
    bool archived, deleted;
    QDateTime created, updated;
    QByteArray links, history;
    qint64 syncTime;
    // Optional, so that a missing amount differs from an amount of zero.
    std::optional<Decimal> amount;
    QString asset;
    bool busy;
    QString category;
    bool confirmed;
    QString contact, content;
    bool credit;
    QString currency;
    QDateTime date;
    QString doctype;
    QDateTime dueDate;
    std::optional<Decimal> exchangeRate, gross;
    QString iban;
    bool ocr;
    QDateTime paymentDate;
    bool star;
    std::optional<int> statusCode;
    QString tags;
    std::optional<Decimal> tax;
};

// Shared by the INSERT and the SELECT. Its order has to match the model's attributes, by which
// insert() binds, and the sequence in which fetch() reads. A new attribute therefore needs changes
// in the model, the table, this list, DocumentRow and fetch().
const char *const columnList
    = "uid, title, name, notes, type, archived, deleted_, dateCreated, dateUpdated, "
      "linksJson, syncHistory_, syncTime_, amount, asset, busy, category, confirmed, "
      "contact, content, credit, currencyCode, date, doctype, dueDate, exchangeRate, "
      "gross, iban, ocr, paymentDate, star, statusCode, tagsJson, tax";

struct HandWritten
{
    // Owned by this object: opened in the constructor, closed in the destructor.
    sqlite3 *db = nullptr;

    explicit HandWritten(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // With synchronous = FULL each commit waits until the log has reached the disk, so the
        // time of an insert includes that wait. A negative cache_size counts in KiB, here 16 MiB.
        // The tables and indexes are created only where they do not exist.
        sqlite3_exec(
            db,
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA cache_size = -16384;"
            "CREATE TABLE IF NOT EXISTS doc (pk INTEGER PRIMARY KEY, uid TEXT, title TEXT, name "
            "TEXT, "
            "notes TEXT, type TEXT, archived INTEGER, deleted_ INTEGER, dateCreated INTEGER, "
            "dateUpdated INTEGER, linksJson BLOB, syncHistory_ BLOB, syncTime_ INTEGER NOT NULL, "
            "amount TEXT, asset TEXT, busy INTEGER NOT NULL, category TEXT, confirmed INTEGER NOT "
            "NULL, "
            "contact TEXT, content TEXT, credit INTEGER NOT NULL, currencyCode TEXT, date INTEGER, "
            "doctype TEXT, dueDate INTEGER, exchangeRate TEXT, gross TEXT, iban TEXT, ocr INTEGER "
            "NOT "
            "NULL, paymentDate INTEGER, star INTEGER NOT NULL, statusCode INTEGER, tagsJson TEXT, "
            "tax TEXT);"
            "CREATE INDEX IF NOT EXISTS doc_uid ON doc (uid);"
            "CREATE INDEX IF NOT EXISTS doc_category ON doc (category);"
            "CREATE INDEX IF NOT EXISTS doc_contact ON doc (contact);"
            "CREATE INDEX IF NOT EXISTS doc_date ON doc (date);",
            nullptr, nullptr, nullptr);
    }
    // sqlite3_close() refuses while statements are open, which is why insert(), fetch() and
    // count() each finalize theirs before they return.
    ~HandWritten() { sqlite3_close(db); }

    // An invalid value becomes NULL, while an empty string stays an empty text. SQLITE_TRANSIENT
    // makes SQLite take its own copy; it is needed because the UTF-8 bytes are gone when this
    // function returns, before the statement runs.
    static void bindText(sqlite3_stmt *s, int i, const QVariant &v)
    {
        if (!v.isValid()) {
            sqlite3_bind_null(s, i);
            return;
        }
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // Dates are stored as milliseconds since 1970, so ORDER BY date compares plain integers and
    // date() gets the same moment back.
    static void bindDate(sqlite3_stmt *s, int i, const QVariant &v)
    {
        if (!v.isValid())
            sqlite3_bind_null(s, i);
        else
            sqlite3_bind_int64(s, i, v.toDateTime().toMSecsSinceEpoch());
    }
    // Stored as text, which keeps the digits exact where a REAL column would round; decimal()
    // parses it again. Text does not sort by amount, but no query here orders by one.
    static void bindDecimal(sqlite3_stmt *s, int i, const QVariant &v)
    {
        if (!v.isValid()) {
            sqlite3_bind_null(s, i);
            return;
        }
        const QByteArray text = v.value<Decimal>().toString().toLatin1();
        sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    // Also takes the booleans: true is stored as 1, the value the deleted_ condition of the
    // queries compares with.
    static void bindInteger(sqlite3_stmt *s, int i, const QVariant &v)
    {
        if (!v.isValid())
            sqlite3_bind_null(s, i);
        else
            sqlite3_bind_int64(s, i, v.toLongLong());
    }
    static void bindBytes(sqlite3_stmt *s, int i, const QVariant &v)
    {
        if (!v.isValid()) {
            sqlite3_bind_null(s, i);
            return;
        }
        const QByteArray bytes = v.toByteArray();
        sqlite3_bind_blob(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }

    // Writes all documents with one prepared statement in one transaction. The entity supplies the
    // number, order and types of the columns, and each document needs a value for every attribute.
    void insert(const EntityDescription &entity, const std::vector<Document> &documents)
    {
        // The binders by column, in the order of columnList (the model's attribute order).
        using Binder = void (*)(sqlite3_stmt *, int, const QVariant &);
        // The types are looked at once per column here, so the loop over the documents just calls
        // through the table.
        std::vector<Binder> binders;
        for (const AttributeDescription *a : entity.attributes()) {
            switch (a->type()) {
            case AttributeType::text:
                binders.push_back(bindText);
                break;
            case AttributeType::date:
                binders.push_back(bindDate);
                break;
            case AttributeType::decimal:
                binders.push_back(bindDecimal);
                break;
            case AttributeType::bytes:
                binders.push_back(bindBytes);
                break;
            // Booleans and both widths of integers.
            default:
                binders.push_back(bindInteger);
                break;
            }
        }
        // Without the surrounding transaction each row would be a commit of its own, with its own
        // wait for the disk. IMMEDIATE takes the write lock now instead of at the first row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        // One placeholder for each attribute, the last without a comma: 33 attributes give 32
        // times "?," and a final "?".
        const QByteArray sql = QByteArray("INSERT INTO doc (") + columnList + ") VALUES ("
            + QByteArray("?,").repeated(entity.attributeCount() - 1) + "?)";
        sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
        for (const Document &d : documents) {
            // SQLite numbers parameters from 1, the vectors from 0.
            for (std::size_t i = 0; i < binders.size(); ++i)
                binders[i](insert, int(i) + 1, d.values[i]);
            // An INSERT returns no rows, so a single step carries it out.
            sqlite3_step(insert);
            // Makes the statement ready for the next document. A reset keeps the old bindings,
            // which does no harm as the loop above binds every parameter again.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    // NULL becomes a null QString. The length comes from SQLite, so the text is not searched for
    // its end.
    static QString text(sqlite3_stmt *s, int i)
    {
        if (sqlite3_column_type(s, i) == SQLITE_NULL)
            return {};
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)),
                                 sqlite3_column_bytes(s, i));
    }
    // Without the test NULL would read as 0 and turn into the first of January 1970; this way it
    // is an invalid QDateTime.
    static QDateTime date(sqlite3_stmt *s, int i)
    {
        if (sqlite3_column_type(s, i) == SQLITE_NULL)
            return {};
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, i));
    }
    // The test has to come first: for NULL, SQLite returns a null pointer, from which no text can
    // be parsed.
    static std::optional<Decimal> decimal(sqlite3_stmt *s, int i)
    {
        if (sqlite3_column_type(s, i) == SQLITE_NULL)
            return std::nullopt;
        return Decimal::fromString(
            std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(s, i)),
                             std::size_t(sqlite3_column_bytes(s, i))));
    }
    // Needs no test: NULL gives a null pointer and the length 0, which make an empty QByteArray.
    static QByteArray bytes(sqlite3_stmt *s, int i)
    {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, i)),
                          sqlite3_column_bytes(s, i));
    }

    // Reads every column of every match into Qt's types, so the time covers the conversion as well
    // as the query.
    std::vector<DocumentRow> fetch()
    {
        sqlite3_stmt *select = nullptr;
        // IS NOT 1 also lets rows pass where deleted_ is NULL, which a plain <> would drop.
        const QByteArray sql = QByteArray("SELECT pk, ") + columnList
            + " FROM doc WHERE (deleted_ IS NOT 1) AND category = ? ORDER BY date DESC";
        sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr);
        // The literal outlives the statement, so SQLite may use it without a copy; 2 is its length
        // in bytes.
        sqlite3_bind_text(select, 1, "c3", 2, SQLITE_STATIC);
        std::vector<DocumentRow> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            DocumentRow r;
            // The running column number, beginning with pk. The reads below have to follow
            // columnList exactly: one left out or swapped would shift the fields after it without
            // an error.
            int c = 0;
            r.key = sqlite3_column_int64(select, c++);
            r.uid = text(select, c++);
            r.title = text(select, c++);
            r.name = text(select, c++);
            r.notes = text(select, c++);
            r.type = text(select, c++);
            // Reading NULL as an integer gives 0, so a missing flag becomes false.
            r.archived = sqlite3_column_int(select, c++);
            r.deleted = sqlite3_column_int(select, c++);
            r.created = date(select, c++);
            r.updated = date(select, c++);
            r.links = bytes(select, c++);
            r.history = bytes(select, c++);
            r.syncTime = sqlite3_column_int64(select, c++);
            r.amount = decimal(select, c++);
            r.asset = text(select, c++);
            r.busy = sqlite3_column_int(select, c++);
            r.category = text(select, c++);
            r.confirmed = sqlite3_column_int(select, c++);
            r.contact = text(select, c++);
            r.content = text(select, c++);
            r.credit = sqlite3_column_int(select, c++);
            r.currency = text(select, c++);
            r.date = date(select, c++);
            r.doctype = text(select, c++);
            r.dueDate = date(select, c++);
            r.exchangeRate = decimal(select, c++);
            r.gross = decimal(select, c++);
            r.iban = text(select, c++);
            r.ocr = sqlite3_column_int(select, c++);
            r.paymentDate = date(select, c++);
            r.star = sqlite3_column_int(select, c++);
            // The column is looked at twice, for its type and its value, so the counter moves on
            // separately below, whether or not there is a value.
            if (sqlite3_column_type(select, c) != SQLITE_NULL)
                r.statusCode = sqlite3_column_int(select, c);
            ++c;
            r.tags = text(select, c++);
            r.tax = decimal(select, c++);
            rows.push_back(std::move(r));
        }
        sqlite3_finalize(select);
        return rows;
    }

    // The same condition as in fetch(), without sorting or reading the documents.
    qint64 count()
    {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM doc WHERE (deleted_ IS NOT 1) AND category = ?",
                           -1, &select, nullptr);
        sqlite3_bind_text(select, 1, "c3", 2, SQLITE_STATIC);
        // count(*) yields exactly one row, with 0 when nothing matches, so one step is enough.
        sqlite3_step(select);
        const qint64 n = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
        return n;
    }
};

// ---- the data, made once -------------------------------------------------------------------

struct Fixture
{
    // Declared first and so destroyed last: both databases are closed before the folder with their
    // files is removed.
    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<HandWritten> reference;
    // The same documents for both insert benchmarks, generated once outside the timed code.
    std::vector<Document> toInsert;
    int insertRound = 0;

    Fixture()
    {
        // Has to live until the end of the constructor, as the entity below is a reference into
        // it.
        const auto model = ManagedObjectModel::fromDescription(documentModel());
        const EntityDescription &entity = *model->entityNamed(u"DocumentSchema");
        const std::vector<Document> stored = makeDocuments(entity, storedDocuments, 1);
        // Another seed than the stored documents, so the two sets differ.
        toInsert = makeDocuments(entity, insertedDocuments, 2);
        QElapsedTimer timer;
        timer.start();
        store = std::make_unique<ObjectStore>(folder.filePath(QStringLiteral("store.sqlite")));
        store->insert(stored);
        // restart() returns the time so far and begins again at zero, so the second figure covers
        // sqlite3 alone. Both figures include creating the database.
        const qint64 storeMs = timer.restart();
        reference
            = std::make_unique<HandWritten>(folder.filePath(QStringLiteral("reference.sqlite")));
        reference->insert(entity, stored);
        std::printf("%d documents of %d attributes stored: object store %lld ms, sqlite3 %lld ms\n",
                    storedDocuments, entity.attributeCount(), storeMs, timer.elapsed());
    }

    // The counter is shared by all names and raised before use, giving insert-1.sqlite,
    // insert-2.sqlite and so on. No path comes twice, so every round begins with an empty
    // database.
    QString freshPath(const char *name)
    {
        return folder.filePath(QStringLiteral("%1-%2.sqlite").arg(name).arg(++insertRound));
    }
};

// Created on the first call and kept until the program ends. The benchmarks share it, so none may
// leave changes in its databases.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_StoreInsert(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Creating the file and the tables is not timed. The store is closed at the end of the
        // loop body with the clock running, here and in BM_SqliteInsert alike.
        state.PauseTiming();
        ObjectStore store(f.freshPath("insert"));
        state.ResumeTiming();
        store.insert(f.toInsert);
    }
}

void BM_SqliteInsert(benchmark::State &state)
{
    Fixture &f = fixture();
    // Supplies the attribute order for the binding. The model has to outlive the loop, because the
    // entity refers into it.
    const auto model = ManagedObjectModel::fromDescription(documentModel());
    const EntityDescription &entity = *model->entityNamed(u"DocumentSchema");
    for (auto _ : state) {
        state.PauseTiming();
        HandWritten reference(f.freshPath("reference-insert"));
        state.ResumeTiming();
        reference.insert(entity, f.toInsert);
    }
}

void BM_StoreFetch(benchmark::State &state)
{
    Fixture &f = fixture();
    const FetchRequest request = fetchRequest();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<ManagedObjectPtr> documents = f.store->context->fetch(request);
        found = documents.size();
        benchmark::DoNotOptimize(documents);
        // Done before the clock stops, so that letting go of the results is timed, as it is for
        // the rows in BM_SqliteFetch, which are destroyed inside the loop.
        documents.clear();
        state.PauseTiming();
        f.store->context->reset(); // every round materialises its records anew
        state.ResumeTiming();
    }
    // Shown beside the time; it should equal the figure of BM_SqliteFetch, as both hold the same
    // documents and ask the same question.
    state.counters["results"] = double(found);
}

void BM_SqliteFetch(benchmark::State &state)
{
    Fixture &f = fixture();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<DocumentRow> rows = f.reference->fetch();
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["results"] = double(found);
}

void BM_StoreCount(benchmark::State &state)
{
    Fixture &f = fixture();
    // The request of the fetch benchmark, built outside the loop, so parsing the predicate's text
    // is not part of the time.
    const FetchRequest request = fetchRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->context->count(request));
}

void BM_SqliteCount(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.reference->count());
}

// The goals in main() find the benchmarks by these names. Options such as a fixed number of
// iterations would extend the name and need the same change there.
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCount)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the main-queue context's thread
    // Called for its effect: the 100,000 documents are generated and stored now, not inside the
    // first benchmark that asks for them.
    fixture();
    // Each goal compares an object store benchmark with its sqlite3 counterpart and allows three
    // times the time: 30 ms against 10 ms still meets it.
    return bench::runWithGoals(argc, argv,
                               {{"store-insert", "BM_StoreInsert", "BM_SqliteInsert", "<=", 3},
                                {"store-fetch", "BM_StoreFetch", "BM_SqliteFetch", "<=", 3},
                                {"store-count", "BM_StoreCount", "BM_SqliteCount", "<=", 3}});
}
