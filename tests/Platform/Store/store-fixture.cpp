/*
 * Builds a private in-memory SQLite table from rows of named values and answers the same predicate
 * twice, once in memory and once as SQL, so that a test can compare the two lists of ids. Rows are
 * written through the value codec and read back into m_records, so both ways work on what the
 * database really holds. The column array drives the table definition, the insert, the read-back
 * and the key path resolver. SQL errors are reported as test failures.
 */
#include "store-fixture.h"

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate-sql.h"
#include "Platform/Store/store-sql-functions.h"
#include "Platform/Store/store-value-codec.h"
#include "support/decimal-literal.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

namespace storetest {

using platform::AttributeType;
using platform::Decimal;

namespace {

struct Column
{
    const char *name;
    AttributeType type;
    // A scalar column has no absent value: a row without the key is stored as 0, where another
    // column gets NULL.
    bool scalar;
};

// The order counts: the insert parameters and the result columns of the read-back are numbered by
// position in this array.
const Column columns[] = {
    {"title", AttributeType::text, false},
    {"name", AttributeType::text, false},
    {"gross", AttributeType::decimal, false},
    {"amount", AttributeType::decimal, false},
    {"date", AttributeType::date, false},
    {"confirmed", AttributeType::boolean, true},
    {"deleted_", AttributeType::boolean, false},
    {"archived", AttributeType::boolean, false},
    {"statusCode", AttributeType::integer64, false},
    {"dueDays", AttributeType::integer16, true},
    {"sImportDateRecent", AttributeType::float32, true},
    {"linksJson", AttributeType::bytes, false},
    {"tagsJson", AttributeType::text, false},
    {"currencyCode", AttributeType::text, false},
    {"exchangeRate", AttributeType::float64, false},
};

using testsupport::decimalValue;

// No time zone is given, so these are local times and the instant behind them depends on the
// machine's zone.
QVariant local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// Absent keys are NULL in the table.
QList<QVariantMap> fixtureRows()
{
    // Ids follow the position, so "Müller" is row 1. Row 5 has no title while row 8 has an empty
    // one, which keeps NULL and "" apart. Rows 1 and 4 hold the same amount written as 10.5 and
    // 10.50. Tests in other files expect exact results from these rows, such as the sorted list of
    // gross amounts.
    return {
        {{"title", "Müller"},
         {"name", "Invoice 2024-001"},
         {"gross", decimalValue("10.5")},
         {"date", local(2024, 3, 15, 10)},
         {"confirmed", true},
         {"deleted_", false},
         {"archived", false},
         {"statusCode", 333},
         {"dueDays", 14},
         {"sImportDateRecent", 0.25f},
         {"tagsJson", R"({"t1":true})"},
         {"currencyCode", "EUR"}},
        {{"title", "MÜLLER"},
         {"gross", decimalValue("9.99")},
         {"amount", decimalValue("12.3")},
         {"date", local(2024, 3, 31, 23, 59, 59, 999)},
         {"confirmed", false},
         {"currencyCode", "USD"}},
        {{"title", "muller"},
         {"gross", decimalValue("100")},
         {"amount", decimalValue("100")},
         {"date", local(2024, 4, 1)},
         {"deleted_", true},
         {"archived", true},
         {"statusCode", 200},
         {"dueDays", 30},
         {"sImportDateRecent", 0.75f},
         {"linksJson", QByteArray("\x01\x02", 2)},
         {"tagsJson", "{}"},
         {"currencyCode", "EUR"}},
        {{"title", "Mueller"},
         {"gross", decimalValue("10.50")},
         {"confirmed", true},
         {"deleted_", false},
         {"archived", true},
         {"dueDays", 7}},
        {{"amount", decimalValue("12.3")},
         {"date", local(2023, 12, 31, 12)},
         {"deleted_", false},
         {"archived", false},
         {"statusCode", 404},
         {"currencyCode", "CHF"}},
        {{"title", "Straße"},
         {"gross", decimalValue("-5")},
         {"date", local(2024, 1, 1)},
         {"deleted_", false},
         {"sImportDateRecent", 0.5f},
         {"tagsJson", R"({"t1":false,"t2":true})"},
         {"currencyCode", "eur"}},
        {{"title", "Café [draft]"},
         {"gross", decimalValue("0")},
         {"archived", false},
         {"statusCode", 333},
         {"dueDays", 3}},
        {{"title", ""},
         {"gross", decimalValue("0.001")},
         {"deleted_", false},
         {"archived", false},
         {"tagsJson", ""}},
    };
}

// A plain C string would end at its first NUL, so the character is put between two separately
// converted parts. An empty second part gives a text that ends in NUL.
QString withNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// ASSERT_EQ needs a function that returns void. On failure it leaves only this helper, and the
// caller carries on with its next step.
void check(int rc, sqlite3 *db, const QString &what)
{
    ASSERT_EQ(rc, SQLITE_OK) << what.toStdString() << ": " << sqlite3_errmsg(db);
}

struct Statement
{
    // The result code is kept for the caller to check. If preparing fails, the handle is null,
    // which sqlite3_finalize accepts.
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &handle, nullptr);
    }
    ~Statement() { sqlite3_finalize(handle); }
    sqlite3_stmt *handle = nullptr;
    int rc;
};

} // namespace

StoreFixture::StoreFixture() : StoreFixture(fixtureRows()) { }

StoreFixture::StoreFixture(const QList<QVariantMap> &rows)
{
    populate(rows);
}

StoreFixture StoreFixture::edgeValues()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison that stops at NUL would see "a" in both the title and the name of the first
    // row. The title "Ca" in the second row then ends like that shortened text.
    return StoreFixture({
        {{"title", withNul("a", "b")},
         {"name", withNul("a", "")},
         {"exchangeRate", 1e300},
         {"gross", decimalValue("0")}},
        {{"title", "Ca"}, {"name", ""}, {"exchangeRate", 1e-300}, {"gross", decimalValue("0")}},
        {{"title", QStringLiteral("\uFFFF")},
         {"name", QStringLiteral("\uFFFE")},
         {"exchangeRate", -1e300},
         {"gross", decimalValue("0.5")}},
        {{"title", ""}, {"name", ""}, {"exchangeRate", nan}, {"gross", decimalValue("0")}},
        {{"title", QStringLiteral("\uFFFD")},
         {"exchangeRate", 0.0},
         {"gross", decimalValue("1e-128")}},
    });
}

// Kept out of the constructor because the fatal ASSERT macros return from the function, which a
// constructor does not allow.
void StoreFixture::populate(const QList<QVariantMap> &rows)
{
    // Each open of ":memory:" creates a database of its own, so fixtures never share rows.
    check(sqlite3_open(":memory:", &m_db), m_db, "open");
    // SQL functions belong to a connection and not to the database, so every fixture registers
    // them before it runs any SQL.
    check(platform::registerStoreFunctions(m_db), m_db, "functions");
    QStringList definitions {QStringLiteral("id INTEGER PRIMARY KEY")};
    QStringList names;
    for (const Column &column : columns) {
        definitions.append(platform::quoteSqlIdentifier(QString::fromLatin1(column.name)) + u' '
                           + platform::sqlColumnDefinition(column.type, column.scalar));
        names.append(platform::quoteSqlIdentifier(QString::fromLatin1(column.name)));
    }
    check(sqlite3_exec(m_db,
                       QStringLiteral("CREATE TABLE t (%1)").arg(definitions.join(u", ")).toUtf8(),
                       nullptr, nullptr, nullptr),
          m_db, "create");

    // The id comes first and is not among the names: 15 columns give one "?" and 15 times ", ?",
    // so 16 parameters.
    const QString insert
        = QStringLiteral("INSERT INTO t (id, %1) VALUES (?%2)")
              .arg(names.join(u", "), QStringLiteral(", ?").repeated(names.size()));
    int id = 0;
    for (const QVariantMap &row : rows) {
        Statement statement(m_db, insert);
        check(statement.rc, m_db, insert);
        sqlite3_bind_int(statement.handle, 1, ++id);
        // SQLite counts parameters from 1 and the id has taken that one.
        int index = 2;
        for (const Column &column : columns) {
            QVariant value = row.value(QString::fromLatin1(column.name));
            // Row 3 has no "confirmed", so it is stored as 0 and its record says false. An absent
            // value of another column stays invalid and becomes NULL.
            if (!value.isValid() && column.scalar)
                value = 0; // the record layer's default for a scalar
            const std::optional<QVariant> stored = platform::storageValue(value, column.type);
            // An empty optional means that the value does not fit the type. It must be ruled out
            // before the dereference below.
            ASSERT_TRUE(stored) << column.name << " of row " << id;
            check(platform::bindStorageValue(statement.handle, index++, *stored), m_db, "bind");
        }
        ASSERT_EQ(sqlite3_step(statement.handle), SQLITE_DONE) << sqlite3_errmsg(m_db);
    }

    Statement select(m_db, QStringLiteral("SELECT id, %1 FROM t").arg(names.join(u", ")));
    check(select.rc, m_db, "select");
    while (sqlite3_step(select.handle) == SQLITE_ROW) {
        QVariantMap record;
        // Result columns count from 0, unlike parameters; column 0 is the id.
        int index = 1;
        for (const Column &column : columns) {
            const QVariant value
                = platform::columnValue(select.handle, index++, column.type, column.scalar);
            // NULL leaves the key out, so a predicate that asks for it gets an invalid QVariant.
            if (value.isValid())
                record.insert(QString::fromLatin1(column.name), value);
        }
        m_records.insert(sqlite3_column_int(select.handle, 0), record);
    }
}

StoreFixture::~StoreFixture()
{
    // The handle is null after a move, and closing null does nothing. Statements are locals of the
    // methods, so they are finalized before the connection closes.
    sqlite3_close(m_db);
}

platform::ColumnResolver StoreFixture::resolver() const
{
    // The lambda captures nothing and may outlive the fixture. Names must match exactly: "title"
    // resolves, "Title" and "id" do not.
    return [](QStringView keyPath) -> std::optional<platform::SqlColumn> {
        for (const Column &column : columns) {
            if (keyPath == QLatin1String(column.name))
                return platform::SqlColumn {QString::fromLatin1(column.name), column.type,
                                            column.scalar, {}};
        }
        return std::nullopt;
    };
}

QList<int> StoreFixture::idsInMemory(const platform::Predicate &predicate) const
{
    QList<int> ids;
    // The map iterates by ascending id, the same order that idsInSql asks for, so the two lists
    // can be compared directly.
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (predicate.evaluate(MapSource(it.value())))
            ids.append(it.key());
    }
    return ids;
}

QList<int> StoreFixture::idsInSql(const platform::Predicate &predicate) const
{
    return idsForWhere(platform::sqlForPredicate(predicate, resolver()), QStringLiteral("id"));
}

QList<int> StoreFixture::idsOrderedInSql(const platform::SqlFragment &orderBy) const
{
    // The condition 1 keeps every row. Only the SQL text of the order is used, so it must contain
    // no placeholders, or the parameter count check fails.
    return idsForWhere({QStringLiteral("1"), {}}, orderBy.sql + QStringLiteral(", id"));
}

QList<int> StoreFixture::idsForWhere(const platform::SqlFragment &where,
                                     const QString &orderBy) const
{
    // Both parts are filled in by one call, so a "%2" inside the condition is not taken for a
    // place marker.
    const QString sql
        = QStringLiteral("SELECT id FROM t WHERE %1 ORDER BY %2").arg(where.sql, orderBy);
    Statement statement(m_db, sql);
    EXPECT_EQ(statement.rc, SQLITE_OK) << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
    // Ids start at 1, so -1 cannot be confused with a real result or with an empty one.
    if (statement.rc != SQLITE_OK)
        return {-1};
    EXPECT_EQ(platform::bindStorageValues(statement.handle, where.bindings), SQLITE_OK);
    // SQLite reads an unbound parameter as NULL without an error, so a missing binding would only
    // show as wrong rows.
    EXPECT_EQ(sqlite3_bind_parameter_count(statement.handle), where.bindings.size())
        << sql.toStdString();
    QList<int> ids;
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW)
        ids.append(sqlite3_column_int(statement.handle, 0));
    // The loop also ends on an error; only SQLITE_DONE proves that the list is complete.
    EXPECT_EQ(rc, SQLITE_DONE) << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
    return ids;
}

QString StoreFixture::scalarText(const QString &sql, const QVariantList &bindings) const
{
    Statement statement(m_db, sql);
    EXPECT_EQ(statement.rc, SQLITE_OK) << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
    if (statement.rc != SQLITE_OK)
        return {};
    EXPECT_EQ(platform::bindStorageValues(statement.handle, bindings), SQLITE_OK);
    if (sqlite3_step(statement.handle) != SQLITE_ROW)
        return {};
    // The text is fetched before its length, so the length is that of the UTF-8 form. Passing it
    // on keeps texts with an embedded NUL whole. The pointer dies with the statement, but the
    // QString has its own copy by then.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.handle, 0));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement.handle, 0));
}

int StoreFixture::tableCount() const
{
    return scalarText(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"))
        .toInt();
}

} // namespace storetest
