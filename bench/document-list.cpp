// The document list of a 100,000-document library in the real list view, offscreen: the node
// of all documents loaded by date, 50 screens scrolled, four searches and the sorts by date
// and by contact title. Each job has a reference in the same run: hand-written sqlite3 that
// gives the same uids in the same order (for the scroll, those rows' texts in a plain model
// shown in the same view class). Before measuring, every job's uids are compared with its
// reference's; a difference fails the run.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/storage-system.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Lists/Views/qk-document-list-table-view.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-row-delegate.h"
#include "Lists/Views/qk-document-table-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Document/document-controller.h"
#include "Platform/Foundation/local-time.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Store/persistent-store-coordinator.h"
#include "Platform/Store/persistent-store.h"
#include "Tree/qk-tree-factory.h"
#include "TreeObjects/qk-tree-object.h"
#include "support/bench-home.h"
#include "support/fixture-library.h"
#include "support/ratio.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>

namespace {

// Times the jobs of the document list against reference jobs over one generated library. fixture()
// makes the library, reads the store's catalogue and shows the list; sql() then uses that
// catalogue to fill column names into the query templates that Reference runs on its own read-only
// connection. The job helpers drive the shared list and run the pending events before they return,
// so the list can be read or timed right after. Because that list is shared, whatever changes its
// search or sort has to put back the full list by date, newest first. main checks the results
// before it starts the benchmarks.
constexpr int documentCount = 100000;
constexpr int screens = 50;
const QSize windowSize(1280, 800);

// referenceSearch has one branch for each of these texts, so a new entry here needs a new branch
// there.
const QStringList searches {QStringLiteral("rent"), QStringLiteral("@acme"),
                            QStringLiteral("> 100"), QStringLiteral("rent 12,50")};

// Made once by fixture() and never deleted, so pointers into it stay valid until the program ends.
struct Fixture
{
    QTemporaryDir folder;
    std::unique_ptr<platform::DocumentController> controller;
    std::shared_ptr<QKFolvaraLibrary> library;
    QString storePath;
    QKTreeObjectPtr allNode;
    std::unique_ptr<QWidget> window;
    QKDocumentListViewController *list = nullptr;
    // The store's table and the columns of the document attributes, from its catalogue.
    QString table;
    // Maps an attribute's name to its column in the store, for the {name} placeholders of sql().
    QHash<QString, QString> column;
};

// Ends with 2 when the run cannot be set up, while main returns 1 when the results differ.
void fail(const char *why)
{
    std::fprintf(stderr, "%s\n", why);
    std::exit(2);
}

// Runs the events that are waiting now. Inside a timed loop this brings the work a call has queued
// into the measured time.
void drain()
{
    QCoreApplication::processEvents();
}

// Needs storePath to be set. The attributes of BaseSchema and DocumentSchema go into one map,
// since a document has both; for a name found in both, the row read last wins.
void readCatalogue(Fixture &made)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(made.storePath).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT Z_TABLE FROM Z_ENTITY WHERE Z_NAME = 'DocumentSchema'", -1,
                       &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW)
        made.table
            = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db,
                       "SELECT Z_NAME, Z_COLUMN FROM Z_ATTRIBUTE WHERE Z_ENTITY IN "
                       "('BaseSchema', 'DocumentSchema')",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        made.column.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

Fixture &fixture()
{
    // The static is still being initialised while this lambda runs, so nothing called from it may
    // call fixture(), and therefore not sql() either. That is why readCatalogue takes the fixture
    // as an argument.
    static Fixture *shared = [] {
        auto *made = new Fixture;
        const QString libraryFolder = made->folder.path() + QStringLiteral("/Bench.folvara-space");
        QDir().mkpath(libraryFolder);
        VqStorageSystem creator(QUrl::fromLocalFile(libraryFolder));
        creator.setFileExtension(VqStorage::defaultFileExtension.toString());
        // The folder and its info file have to exist before openDocument is given the folder.
        creator.writeNewInfoFile(vqUUID(), vqUUID(), std::nullopt);
        made->controller = std::make_unique<platform::DocumentController>(
            [](const QUrl &, const QString &) { return std::make_shared<QKFolvaraLibrary>(); });
        made->controller->openDocument(
            QUrl::fromLocalFile(libraryFolder), false,
            [&](std::shared_ptr<platform::Document> document, bool, std::exception_ptr) {
                // A document of another class, or none, leaves the library null, which the check
                // after the wait reports.
                made->library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document);
            });
        QElapsedTimer waited;
        waited.start();
        // The library is tested first, so a null one ends the wait at once: the callback must have
        // run by the time openDocument returns. After that the events are run in slices of up to
        // 50 ms, for at most 60 seconds.
        while (made->library && made->library->libraryState() != LibraryState::ready
               && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!made->library || made->library->libraryState() != LibraryState::ready)
            fail("the library did not open");

        const auto moc = made->library->mainContext();
        fixturelib::FixtureRecipe recipe;
        recipe.seed = 2034;
        recipe.documents = documentCount;
        recipe.firstYear = 2016;
        recipe.years = 10;
        recipe.contacts = 1000;
        recipe.categories = 200;
        recipe.tags = 100;
        // The titles hold the words that are searched for: "Rent office" answers "rent", and the
        // contact "Acme" below answers "@acme".
        recipe.documentTitles = {QStringLiteral("Rent office"),   QStringLiteral("Phone bill"),
                                 QStringLiteral("Printer paper"), QStringLiteral("Hosting"),
                                 QStringLiteral("Fuel station"),  QStringLiteral("Café Müller"),
                                 QStringLiteral("Train ticket"),  QStringLiteral("Toner")};
        recipe.contactTitles
            = {QStringLiteral("Acme"), QStringLiteral("Globex"), QStringLiteral("Initech"),
               QStringLiteral("Umbrella"), QStringLiteral("Stark")};
        fixturelib::generateFixtureLibrary(*moc, recipe);
        // The raw connections open this file by its path, so it is taken from the context's own
        // first store.
        made->storePath
            = moc->persistentStoreCoordinator()->persistentStores().front()->url().toLocalFile();
        readCatalogue(*made);

        made->allNode = QKTreeFactory::makeAllNode();
        // Date, newest first, is the order checkSameResults expects of the first load, so it is
        // set before the controller is made.
        platform::UserDefaults::standard().set(QStringLiteral("sortByField"),
                                               QStringLiteral("date"));
        platform::UserDefaults::standard().set(QStringLiteral("sortAscending"), false);
        made->window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(made->window.get());
        row->setContentsMargins(0, 0, 0, 0);
        made->list = new QKDocumentListViewController(made->library);
        row->addWidget(made->list->view());
        made->window->resize(windowSize);
        made->window->show();
        // The window is laid out and shown before the node is set, so the first load meets a view
        // of its final size.
        drain();
        made->list->setNode(made->allNode);
        drain();
        return made;
    }();
    return *shared;
}

// ---- the reference: raw sqlite3 ---------------------------------------------------------

// "{uid}" stands for the column of the document attribute "uid", "{T}" for the table,
// "{D}", "{C}", "{K}", "{G}" for the entity codes of documents, contacts, categories, tags.
QString sql(const char *text)
{
    // Only the template passes through here; callers append words and patterns afterwards, so
    // braces in those are left alone.
    const Fixture &f = fixture();
    QString result = QString::fromUtf8(text);
    result.replace(QStringLiteral("{D}"),
                   QStringLiteral("(SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = 'DocumentSchema')"));
    result.replace(QStringLiteral("{C}"),
                   QStringLiteral("(SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = 'ContactSchema')"));
    result.replace(QStringLiteral("{K}"),
                   QStringLiteral("(SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = 'CategorySchema')"));
    result.replace(QStringLiteral("{G}"),
                   QStringLiteral("(SELECT Z_ENT FROM Z_ENTITY WHERE Z_NAME = 'TagSchema')"));
    // Contacts, categories and tags are read from this same table and told apart by Z_ENT, so
    // {uid} and {title} must be the same columns for them as for documents.
    result.replace(QStringLiteral("{T}"), f.table);
    // An attribute missing from the map keeps its braces, which SQLite cannot parse, so run()
    // stops the program with the text of the statement.
    for (auto it = f.column.cbegin(); it != f.column.cend(); ++it)
        result.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return result;
}

// The numeric order of the decimal texts of money columns, which the file declares.
int decimalOrder(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // SQLite passes a length and no guarantee of a closing zero, which strtod needs, hence the
    // copies. By value "9.50" comes before "12.00", where a text comparison would put it after;
    // "1.5" and "1.50" are equal.
    const double x
        = std::strtod(std::string(static_cast<const char *>(a), size_t(lengthA)).c_str(), nullptr);
    const double y
        = std::strtod(std::string(static_cast<const char *>(b), size_t(lengthB)).c_str(), nullptr);
    return x < y ? -1 : x > y ? 1 : 0;
}

// One read-only connection to the fixture's store. The benchmarks construct it before their loops,
// so opening the file is not part of the measured time.
struct Reference
{
    sqlite3 *db = nullptr;
    Reference()
    {
        sqlite3_open_v2(QFile::encodeName(fixture().storePath).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        // Without this collation SQLite refuses to prepare a statement that has to compare a
        // column declared with it.
        sqlite3_create_collation(db, "folvara_decimal", SQLITE_UTF8, nullptr, decimalOrder);
    }
    ~Reference() { sqlite3_close(db); }
    // The destructor closes the connection, so a copy would close it a second time.
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    // The first column of every row as text (NULL as a null string), the second when asked.
    QStringList run(const QString &text, QStringList *second = nullptr) const
    {
        sqlite3_stmt *statement = nullptr;
        // A statement that cannot be prepared ends the program; an empty list would look like a
        // search without matches.
        if (sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &statement, nullptr)
            != SQLITE_OK) {
            std::fprintf(stderr, "reference SQL: %s\n%s\n", sqlite3_errmsg(db), qPrintable(text));
            std::exit(2);
        }
        QStringList rows;
        const auto textAt = [&](int n) {
            // SQLite's text is only valid until the next step, and fromUtf8 copies it before then.
            // A NULL must stay a null string, as referenceContactSort tells it from an empty
            // title.
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, n));
            return value ? QString::fromUtf8(value) : QString();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows.append(textAt(0));
            if (second)
                second->append(textAt(1));
        }
        sqlite3_finalize(statement);
        return rows;
    }
};

// A template for sql(). IS NOT 1 also keeps rows where the flag is NULL; with <> 1 the comparison
// would itself be NULL and the row would drop out.
const char *const activeDocuments
    = "FROM {T} AS d WHERE d.Z_ENT = {D} AND d.{deleted_} IS NOT 1 AND d.{archived} IS NOT 1";

QString order(bool ascending)
{
    // Z_PK decides between equal dates and ascends in both directions, so documents of one date
    // keep the store's order even when the newest come first.
    return sql(ascending ? " ORDER BY d.{date} ASC, d.Z_PK" : " ORDER BY d.{date} DESC, d.Z_PK");
}

QStringList referenceLoad(const Reference &reference, bool ascending)
{
    return reference.run(sql("SELECT d.{uid} ") + sql(activeDocuments) + order(ascending));
}

// The uids of the not deleted records of an entity whose title matches, quoted for SQL.
QStringList recordsLike(const Reference &reference, const char *entity, const QString &pattern)
{
    // The pattern goes between the quotes as it is, so the caller sets the wildcards: 'acme%'
    // finds titles beginning with the word, '%rent%' finds it anywhere. LIKE ignores the case of
    // ASCII letters, so "Acme" matches.
    QStringList uids = reference.run(
        sql("SELECT r.{uid} FROM {T} AS r WHERE r.Z_ENT = ") + sql(entity)
        + sql(" AND r.{deleted_} IS NOT 1 AND r.{title} LIKE '") + pattern + QLatin1Char('\''));
    // The quotes let inList join the uids straight into SQL; textTerm takes them off again for
    // tags.
    for (QString &uid : uids)
        uid = u'\'' + uid + u'\'';
    return uids;
}

QString inList(const char *column, const QStringList &quoted)
{
    // With no uids this gives "IN ()", which SQLite accepts and which is false for every row, so a
    // word that no contact matches adds nothing.
    return sql(column) + QStringLiteral(" IN (") + quoted.join(u',') + u')';
}

// A word anywhere in the document's texts, its contact, its category or one of its tags; the
// records are looked up first, as their titles are few.
QString textTerm(const Reference &reference, const QString &word)
{
    const QString like = QStringLiteral(" LIKE '%") + word + QStringLiteral("%'");
    const QString anywhere = QLatin1Char('%') + word + u'%';
    QStringList terms;
    // A NULL field makes its LIKE NULL, which does not stop another term of the OR from matching.
    for (const char *field : {"{content}", "{notes}", "{title}", "{name}", "{currencyCode}"})
        terms.append(QStringLiteral("d.") + sql(field) + like);
    terms.append(inList("d.{contact}", recordsLike(reference, "{C}", anywhere)));
    terms.append(inList("d.{category}", recordsLike(reference, "{K}", anywhere)));
    // Tags are kept as JSON in the document, not as a column to compare. For the quoted uid 'abc',
    // mid() drops the two quotes and the term looks for "abc":true in the text, so a tag counts
    // only when its value is true.
    for (const QString &tag : recordsLike(reference, "{G}", anywhere))
        terms.append(sql("instr(d.{tagsJson}, '\"") + tag.mid(1, tag.size() - 2)
                     + QStringLiteral("\":true') > 0"));
    return u'(' + terms.join(QStringLiteral(" OR ")) + u')';
}

// The gross or the amount (not zero) compared, once or twice: "CAST(x AS REAL) <first>
// CAST(x AS REAL) <second>".
QString amountTerm(const char *first, const char *second = "")
{
    // For "= 12.5" each column gives (x <> 0 AND x = 12.5). With a second part the first has to
    // end in "AND ": ">= 100 AND " and "< 101" give (x <> 0 AND x >= 100 AND x < 101), which takes
    // 100.99 but not 101. The two columns are joined by OR.
    QStringList terms;
    for (const char *column : {"d.{gross}", "d.{amount}"}) {
        const QString value = sql("CAST(") + sql(column) + QStringLiteral(" AS REAL) ");
        terms.append(u'(' + value + QStringLiteral("<> 0 AND ") + value + QLatin1String(first)
                     + (*second ? value + QLatin1String(second) : QString()) + u')');
    }
    return u'(' + terms.join(QStringLiteral(" OR ")) + u')';
}

QStringList referenceSearch(const Reference &reference, const QString &search)
{
    // A text without a branch leaves this empty, and the statement then reads "AND ORDER BY",
    // which fails to prepare and ends the program. For "rent 12,50" both words have to match, the
    // second either as the amount 12.5 or as text.
    QString where;
    if (search == u"rent")
        where = textTerm(reference, QStringLiteral("rent"));
    else if (search == u"@acme")
        where = inList("d.{contact}", recordsLike(reference, "{C}", QStringLiteral("acme%")));
    else if (search == u"> 100") // the operator alone before a blank is dropped: "100"
        where = u'(' + amountTerm(">= 100 AND ", "< 101") + QStringLiteral(" OR ")
            + textTerm(reference, QStringLiteral("100")) + u')';
    else if (search == u"rent 12,50")
        where = textTerm(reference, QStringLiteral("rent")) + QStringLiteral(" AND (")
            + amountTerm("= 12.5") + QStringLiteral(" OR ")
            + textTerm(reference, QStringLiteral("12,50")) + u')';
    return reference.run(sql("SELECT d.{uid} ") + sql(activeDocuments) + QStringLiteral(" AND ")
                         + where + order(false));
}

// The documents in the store's order with their contacts' titles, ordered by those titles as
// people sort names (absent ones first when ascending), stable.
QStringList referenceContactSort(const Reference &reference, bool ascending)
{
    QStringList titles;
    // The left join keeps documents without a contact and gives them a null title. The titles are
    // filled in the same pass, so titles.at(n) belongs to uids.at(n).
    const QStringList uids = reference.run(
        sql("SELECT d.{uid}, c.{title} FROM {T} AS d LEFT JOIN {T} AS c ON c.Z_ENT = {C} AND "
            "c.{uid} = d.{contact} WHERE d.Z_ENT = {D} AND d.{deleted_} IS NOT 1 AND "
            "d.{archived} IS NOT 1 ORDER BY d.Z_PK"),
        &titles);
    QCollator collator;
    // Has to come before the first sortKey() call, because the keys are built with the collator's
    // settings at that moment.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Row
    {
        // The position in uids, so sorting moves a number and a key instead of the texts.
        qsizetype n;
        std::optional<QCollatorSortKey> key;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(uids.size()));
    // One key for each row is built up front; the sort then compares finished keys and does not
    // collate the titles again at every comparison.
    for (qsizetype n = 0; n < uids.size(); ++n)
        rows.push_back(
            {n,
             titles.at(n).isNull() ? std::nullopt : std::optional(collator.sortKey(titles.at(n)))});
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        // An absent title comes before any present one, and two absent ones are equal. Descending
        // turns the sign, which puts absent titles last, while 0 stays 0: documents with equal
        // titles keep the Z_PK order in both directions, which reversing an ascending result would
        // not give.
        int c = !a.key ? (b.key ? -1 : 0) : !b.key ? 1 : a.key->compare(*b.key);
        if (!ascending)
            c = -c;
        return c < 0;
    });
    QStringList sorted;
    sorted.reserve(uids.size());
    for (const Row &row : rows)
        sorted.append(uids.at(row.n));
    return sorted;
}

// ---- our jobs ------------------------------------------------------------------------------

QStringList listedUids()
{
    QStringList uids;
    // Taken in the order of the list. A document without a uid gives an empty text and is not
    // skipped, so the row numbers stay comparable with the reference.
    for (const auto &document : fixture().list->arrayController()->arrangedDocuments())
        uids.append(document->uid().value_or(QString()));
    return uids;
}

// The text as typed, and the notification that the library posts once typing pauses.
void search(const QString &text)
{
    fixture().library->setSearchString(text);
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqDidChangeSearchString);
    // checkSameResults reads the list straight after this returns, so the work that the
    // notification queues has to run here.
    drain();
}

// Field and direction are set separately and the events run after both, so BM_Sort times the two
// setters together with what they queue.
void sortBy(const QString &field, bool ascending)
{
    fixture().list->setSortByField(field);
    fixture().list->setSortAscending(ascending);
    drain();
}

// A view of the same class over a plain model of the rows' texts, the same size.
struct PlainList
{
    // Declared before the window, so it is destroyed after the table that shows it. The table
    // itself belongs to the window.
    QStringListModel model;
    QWidget window;
    QKDocumentListTableView *table = nullptr;

    PlainList()
    {
        Reference reference;
        // Joining with || gives NULL as soon as one part is NULL, so coalesce keeps the row's
        // other texts. The connection closes when the constructor ends, as the model then holds
        // all the texts.
        model.setStringList(reference.run(
            sql("SELECT coalesce(d.{title}, '') || '  ' || coalesce(d.{gross}, '') || '  ' || "
                "coalesce(d.{date}, '') ")
            + sql(activeDocuments) + order(false)));
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        table = new QKDocumentListTableView(&window);
        table->setModel(&model);
        table->horizontalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The same row height as in the real list, so one screen draws about as many rows in both
        // views.
        table->verticalHeader()->setDefaultSectionSize(QKDocumentRowDelegate::rowHeight);
        table->setShowGrid(false);
        table->setWordWrap(false);
        // scrollScreens adds the viewport's height in pixels to the scroll bar, which is one
        // screen only when the bar counts pixels.
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        row->addWidget(table);
        window.resize(windowSize);
        window.show();
        drain();
    }
};

// From the top, one screen at a time, each drawn before the next.
void scrollScreens(QTableView *table)
{
    // The bar stops at its maximum, so a list too short for all the steps would be drawn again at
    // its end without moving. With a window 800 pixels high, 50 steps need at most 40,000 pixels.
    QScrollBar *bar = table->verticalScrollBar();
    bar->setValue(0);
    for (int n = 0; n < screens; ++n) {
        bar->setValue(bar->value() + table->viewport()->height());
        // repaint() draws at once; update() would only queue the drawing, and several steps could
        // be merged into one.
        table->viewport()->repaint();
    }
}

void BM_Load(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.list->setNode(f.allNode);
        drain();
    }
}

void BM_LoadSqlite(benchmark::State &state)
{
    const Reference reference;
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceLoad(reference, false));
}

void BM_Search(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &text : searches)
            search(text);
        // Clearing the search is left out of the time, so every pass begins with the full list,
        // while the four searches follow one another directly as in the reference.
        state.PauseTiming();
        search(QString());
        state.ResumeTiming();
    }
}

void BM_SearchSqlite(benchmark::State &state)
{
    const Reference reference;
    for (auto _ : state) {
        for (const QString &text : searches)
            benchmark::DoNotOptimize(referenceSearch(reference, text));
    }
}

// Each pass sorts the other way: every pass is a new order.
void BM_Sort(benchmark::State &state)
{
    // The first pass sorts by date and then by contact, both ascending, the second both
    // descending; four iterations make two of each.
    bool ascending = true;
    for (auto _ : state) {
        sortBy(QStringLiteral("date"), ascending);
        sortBy(QStringLiteral("vqContact.title"), ascending);
        ascending = !ascending;
    }
    // Runs after the timed loop and restores the order that the scroll benchmarks, registered
    // later, compare with PlainList's.
    sortBy(QStringLiteral("date"), false);
}

// The same sequence of sorts as BM_Sort, so both times average over both directions.
void BM_SortSqlite(benchmark::State &state)
{
    const Reference reference;
    bool ascending = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(referenceLoad(reference, ascending));
        benchmark::DoNotOptimize(referenceContactSort(reference, ascending));
        ascending = !ascending;
    }
}

void BM_Scroll(benchmark::State &state)
{
    QTableView *table = fixture().list->tableView();
    for (auto _ : state)
        scrollScreens(table);
}

void BM_ScrollPlain(benchmark::State &state)
{
    // Built before the loop, so reading the texts and showing the window are not timed.
    PlainList plain;
    for (auto _ : state)
        scrollScreens(plain.table);
}

// ---- the table variant ---------------------------------------------------------------

// The table variant of the list on the same library and node, in a window of the same size,
// by date, newest first, as the list.
struct TableList
{
    QWidget window;
    QKDocumentTableViewController *list = nullptr;

    TableList()
    {
        // Set before the controller is made, as the list's own sort defaults are in fixture().
        platform::UserDefaults::standard().set(
            QStringLiteral("QKDocumentTableView.sortConfig"),
            QVariantList {QVariantMap {{QStringLiteral("key"), QStringLiteral("date")},
                                       {QStringLiteral("ascending"), false}}});
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        list = new QKDocumentTableViewController(fixture().library);
        row->addWidget(list->view());
        window.resize(windowSize);
        window.show();
        drain();
        list->setNode(fixture().allNode);
        drain();
    }
};

TableList &tableList()
{
    // Made on first use and never deleted. BM_TableScroll and PlainTable share it, so the plain
    // copy is taken from the very table that was scrolled.
    static TableList *shared = new TableList;
    return *shared;
}

// Texts held as they are shown, with the titles and alignments of the columns.
class TextTable : public QAbstractTableModel
{
public:
    // Copies the header, the alignments and every text of the source once. After that data() only
    // looks up stored values and the source is no longer needed, so scrolling this model measures
    // the view and its painting.
    explicit TextTable(const QAbstractItemModel &source)
    {
        const int columns = source.columnCount();
        for (int column = 0; column < columns; ++column) {
            m_titles.append(source.headerData(column, Qt::Horizontal));
            // The alignment of the first row stands for the whole column.
            m_alignments.append(source.data(source.index(0, column), Qt::TextAlignmentRole));
        }
        m_rows.reserve(std::size_t(source.rowCount()));
        for (int row = 0; row < source.rowCount(); ++row) {
            QStringList texts;
            texts.reserve(columns);
            for (int column = 0; column < columns; ++column)
                texts.append(source.data(source.index(row, column)).toString());
            m_rows.push_back(std::move(texts));
        }
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent is a cell, and the cells of a flat table have no rows below them.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_titles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_rows[std::size_t(index.row())].at(index.column());
        if (role == Qt::TextAlignmentRole)
            return m_alignments.at(index.column());
        // Fonts, colours, icons and the other roles stay empty, so the view draws them with its
        // defaults.
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_titles.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<QStringList> m_rows;
    QVariantList m_titles;
    QVariantList m_alignments;
};

// The same rows' texts in a plain model, shown in a view of the same class with the same
// columns, widths and rows.
struct PlainTable
{
    // Declared before the window for the same reason as in PlainList: the table must go before its
    // model.
    std::unique_ptr<TextTable> model;
    QWidget window;
    QKDocumentListTableView *table = nullptr;

    PlainTable()
    {
        // Makes the table variant if it does not exist yet. Its model, widths and row height are
        // read here, so it must already show its node, which TableList's constructor sees to.
        QKTableView *source = tableList().list->tableView();
        model = std::make_unique<TextTable>(*source->model());
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        table = new QKDocumentListTableView(&window);
        table->setModel(model.get());
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setAlternatingRowColors(source->alternatingRowColors());
        table->setShowGrid(source->showGrid());
        table->setWordWrap(false);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(
            source->verticalHeader()->defaultSectionSize());
        // The last column fills the remaining width whatever the loop below sets for it.
        table->horizontalHeader()->setStretchLastSection(true);
        for (int column = 0; column < model->columnCount(); ++column)
            table->setColumnWidth(column, source->columnWidth(column));
        row->addWidget(table);
        // The size of the variant's table, which shares its window with the detail.
        window.resize(source->size());
        window.show();
        drain();
    }
};

void BM_TableScroll(benchmark::State &state)
{
    QTableView *table = tableList().list->tableView();
    // Checked before the timing starts: a table with fewer rows than the list would make the
    // comparison meaningless.
    if (table->model()->rowCount() != fixture().list->arrayController()->rowCount())
        fail("the table variant does not list the list's rows");
    for (auto _ : state)
        scrollScreens(table);
}

void BM_TableScrollPlain(benchmark::State &state)
{
    PlainTable plain;
    if (plain.model->rowCount() != tableList().list->tableView()->model()->rowCount())
        fail("the plain table does not hold the variant's rows");
    for (auto _ : state)
        scrollScreens(plain.table);
}

// A fixed count becomes part of the name, as in "BM_Load/iterations:5", and the goals in main use
// that full name. Benchmarks without one keep their plain name and let the library choose how
// often to run them.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SortSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TableScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TableScrollPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the same results ----------------------------------------------------------------------

int compared(const char *job, const QStringList &ours, const QStringList &reference)
{
    if (ours == reference) {
        std::printf("%s: %lld documents, the same as the reference\n", job,
                    static_cast<long long>(ours.size()));
        return 0;
    }
    // If one list is only the beginning of the other, this stops at the shorter length: three uids
    // against five with the same first three report row 3, counted from 0.
    qsizetype first = 0;
    while (first < ours.size() && first < reference.size() && ours.at(first) == reference.at(first))
        ++first;
    std::printf("%s: %lld documents against the reference's %lld, first difference at row %lld\n",
                job, static_cast<long long>(ours.size()), static_cast<long long>(reference.size()),
                static_cast<long long>(first));
    // A difference counts as 1 so that checkSameResults can add the results up.
    return 1;
}

// Relies on the state fixture() leaves for the first comparison, the full list by date, newest
// first. It goes on after a difference, so one run prints the outcome of all nine comparisons.
int checkSameResults()
{
    const Reference reference;
    int differing = compared("load", listedUids(), referenceLoad(reference, false));
    for (const QString &text : searches) {
        search(text);
        differing += compared(qPrintable(QStringLiteral("search '%1'").arg(text)), listedUids(),
                              referenceSearch(reference, text));
    }
    // The sort references cover all active documents, so the last search has to be cleared before
    // them.
    search(QString());
    for (bool ascending : {true, false}) {
        sortBy(QStringLiteral("date"), ascending);
        differing += compared(ascending ? "sort by date ascending" : "sort by date descending",
                              listedUids(), referenceLoad(reference, ascending));
        sortBy(QStringLiteral("vqContact.title"), ascending);
        differing
            += compared(ascending ? "sort by contact ascending" : "sort by contact descending",
                        listedUids(), referenceContactSort(reference, ascending));
    }
    // The benchmarks start from this order, which is also the one PlainList and TableList use.
    sortBy(QStringLiteral("date"), false);
    return differing;
}

} // namespace

int main(int argc, char **argv)
{
    // An already chosen platform is kept, so the same run can also be watched in a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    platform::pinLocalTimeZoneFile(); // as the program's start does
    // The list shows the dashboard, a web page, while nothing is selected.
    VqWebToPDF::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QElapsedTimer made;
    made.start();
    // Made here so that its minutes or seconds appear as a line of their own and do not fall into
    // the first benchmark.
    fixture();
    std::printf("library made in %lld ms\n", static_cast<long long>(made.elapsed()));
    // Times of a list that gives other documents than its reference would say nothing, so the
    // benchmarks do not start then.
    if (checkSameResults() != 0) {
        std::printf("the list differs from the reference\n");
        return 1;
    }
    return bench::runWithGoals(
        argc, argv,
        {{"document-list-load", "BM_Load/iterations:5", "BM_LoadSqlite", "<=", 3},
         {"document-list-search", "BM_Search/iterations:3", "BM_SearchSqlite", "<=", 2},
         {"document-list-sort", "BM_Sort/iterations:4", "BM_SortSqlite", "<=", 3},
         {"document-list-scroll", "BM_Scroll/iterations:5", "BM_ScrollPlain/iterations:5", "<=", 2},
         {"document-list-table-scroll", "BM_TableScroll/iterations:5",
          "BM_TableScrollPlain/iterations:5", "<=", 2}});
}
