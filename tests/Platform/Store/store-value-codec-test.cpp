/*
 * Tests the conversion between record values and what SQLite stores. Values are written and read
 * back for each kind of attribute, unsuitable ones must be refused, and binding a value directly
 * must store the same as converting it first and binding the result. Decimals are compared as
 * stored texts, both through the C++ function and through SQL. Each test that needs a database
 * takes the connection of its own StoreFixture, which already has the store's SQL functions.
 */
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/store-value-codec.h"
#include "store-fixture.h"
#include "support/decimal-literal.h"

#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::AttributeType;
using platform::Decimal;

using testsupport::decimalValue;

struct Statement
{
    // The result code is not kept: after a failed prepare the handle is null, and the expectation
    // on sqlite3_step reports it.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    sqlite3_stmt *handle = nullptr;
};

// Writes the value into a fresh column of the type and reads it back.
QVariant roundTrip(sqlite3 *db, const QVariant &value, AttributeType type, bool scalar)
{
    // All cases of a test share one connection, so the table of the case before has to go first.
    sqlite3_exec(db, "DROP TABLE IF EXISTS v", nullptr, nullptr, nullptr);
    const QByteArray create
        = ("CREATE TABLE v (x " + platform::sqlColumnDefinition(type, scalar) + ")").toUtf8();
    EXPECT_EQ(sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // For an absent value the optional is filled and holds an invalid QVariant, which stands for
    // NULL. Only a refused value leaves it empty.
    const std::optional<QVariant> stored = platform::storageValue(value, type);
    EXPECT_TRUE(stored);
    {
        // An absent scalar is left to the column default, as a record layer that never wrote
        // the attribute would.
        const bool useDefault = scalar && !value.isValid();
        // The enclosing block finalizes the insert before the row is read.
        Statement insert(db,
                         useDefault ? "INSERT INTO v DEFAULT VALUES" : "INSERT INTO v VALUES (?)");
        if (!useDefault) {
            // EXPECT_TRUE does not stop the function, so a refused value is bound as NULL here
            // instead of dereferencing an empty optional.
            EXPECT_EQ(platform::bindStorageValue(insert.handle, 1, stored.value_or(QVariant())),
                      SQLITE_OK);
        }
        EXPECT_EQ(sqlite3_step(insert.handle), SQLITE_DONE) << sqlite3_errmsg(db);
    }
    // Finalized on return, after the value has been read. An unfinished read would keep the next
    // case from dropping the table.
    Statement select(db, "SELECT x FROM v");
    EXPECT_EQ(sqlite3_step(select.handle), SQLITE_ROW);
    return platform::columnValue(select.handle, 0, type, scalar);
}

TEST(StoreValueCodec, EveryTypeReadsBackAsWritten)
{
    storetest::StoreFixture fixture;
    // The cases sit where a careless form would lose something: a decimal with more digits than a
    // double holds, a time before 1970 with a single millisecond, bytes with a NUL inside, and the
    // limits of the integer types. The last five have no value: a scalar then reads as false or
    // zero, the others as invalid.
    const struct
    {
        QVariant value;
        AttributeType type;
        bool scalar;
        QVariant expected; // invalid: the value itself
    } cases[] = {
        {"Müller \U0001F600", AttributeType::text, false, {}},
        {QString(), AttributeType::text, false, QString()},
        {QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 999)), AttributeType::date, false, {}},
        {QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 1), Qt::UTC),
         AttributeType::date,
         false,
         {}},
        {QByteArray("a\0b", 3), AttributeType::bytes, false, {}},
        {decimalValue("12345678901234567890.123456789"), AttributeType::decimal, false, {}},
        {decimalValue("-0.001"), AttributeType::decimal, false, {}},
        {QVariant::fromValue(Decimal::notANumber()), AttributeType::decimal, false, {}},
        {qint64(42), AttributeType::decimal, false, decimalValue("42")},
        {true, AttributeType::boolean, false, {}},
        {false, AttributeType::boolean, true, {}},
        {-32768, AttributeType::integer16, true, {}},
        {std::numeric_limits<qint64>::max(), AttributeType::integer64, false, {}},
        {0.1f, AttributeType::float32, true, {}},
        {0.1, AttributeType::float64, false, {}},
        {QVariant(), AttributeType::decimal, false, QVariant()},
        {QVariant(), AttributeType::boolean, false, QVariant()},
        {QVariant(), AttributeType::boolean, true, false},
        {QVariant(), AttributeType::integer16, true, 0},
        {QVariant(), AttributeType::float32, true, 0.0f},
    };
    for (const auto &x : cases) {
        // An invalid expectation means the value itself, unless the value is invalid too. So
        // "Müller" expects "Müller", qint64 42 in a decimal column expects the decimal 42, and an
        // absent decimal expects an invalid QVariant.
        const QVariant expected = x.expected.isValid() || !x.value.isValid() ? x.expected : x.value;
        const QVariant read = roundTrip(fixture.db(), x.value, x.type, x.scalar);
        // QVariant compares numbers of different types by value, so 0 and 0.0f would pass as equal
        // without this check.
        EXPECT_EQ(read.metaType(), expected.metaType()) << x.value.toString().toStdString();
        EXPECT_EQ(read, expected) << x.value.toString().toStdString() << " read as "
                                  << read.toString().toStdString();
    }
}

TEST(StoreValueCodec, ValuesThatDoNotFitAreRefused)
{
    EXPECT_FALSE(platform::storageValue("2024-01-01", AttributeType::date));
    // The fraction is what rules this out; 2.0 is accepted below because it is a whole number.
    EXPECT_FALSE(platform::storageValue(1.5, AttributeType::integer16));
    // A 16-bit integer ends at 32767.
    EXPECT_FALSE(platform::storageValue(70000, AttributeType::integer16));
    EXPECT_FALSE(platform::storageValue(10.5, AttributeType::decimal)); // money is never a double
    EXPECT_FALSE(platform::storageValue("true", AttributeType::boolean));
    EXPECT_FALSE(platform::storageValue(5, AttributeType::text));
    EXPECT_EQ(platform::storageValue(2.0, AttributeType::integer16), QVariant(qint64(2)));
    EXPECT_EQ(platform::storageValue(decimalValue("7"), AttributeType::integer64),
              QVariant(qint64(7)));
}

// The direct binding of a record value stores what the storage form would, and refuses what it
// refuses: every kind that has a shortcut, next to the same kind for other types.
TEST(StoreValueCodec, DirectBindingStoresTheStorageForm)
{
    storetest::StoreFixture fixture;
    // The last three digits are milliseconds, so a path that cut the time to whole seconds would
    // differ from the other.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'704'067'200'123, Qt::UTC);
    const struct
    {
        QVariant value;
        AttributeType type;
    } cases[] = {
        {QVariant(), AttributeType::text},
        {QVariant::fromValue(nullptr), AttributeType::integer64},
        {"Müller", AttributeType::text},
        {"Müller", AttributeType::date},
        {qint64(-5), AttributeType::integer64},
        {qint64(2), AttributeType::boolean},
        {qint64(0), AttributeType::boolean},
        {qint64(70000), AttributeType::integer16},
        {qint64(7), AttributeType::decimal},
        {qint64(7), AttributeType::text},
        {true, AttributeType::boolean},
        {false, AttributeType::integer32},
        {date, AttributeType::date},
        {QDateTime(), AttributeType::date},
        {date, AttributeType::text},
        {QByteArray("\0\1x", 3), AttributeType::bytes},
        {QByteArray("x"), AttributeType::text},
        {decimalValue("1.50"), AttributeType::decimal},
        {2.5, AttributeType::float64},
    };
    // quote() returns the value as an SQL literal, which shows its storage type as well: the
    // integer gives 7, the text gives '7'. One comparison thus covers both type and content.
    const auto stored = [&](const std::function<std::optional<int>(sqlite3_stmt *)> &bind) {
        Statement select(fixture.db(), "SELECT quote(?)");
        const std::optional<int> bound = bind(select.handle);
        // Cannot be confused with a stored text, which quote() would put in single quotes.
        if (!bound)
            return QByteArray("refused");
        EXPECT_EQ(*bound, SQLITE_OK);
        EXPECT_EQ(sqlite3_step(select.handle), SQLITE_ROW);
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(select.handle, 0)));
    };
    for (const auto &x : cases) {
        const QByteArray direct = stored([&](sqlite3_stmt *statement) {
            return platform::bindAttributeValue(statement, 1, x.value, x.type);
        });
        // The return type is spelled out because the two returns, nullopt and an int, would not
        // deduce to one type.
        const QByteArray twoSteps = stored([&](sqlite3_stmt *statement) -> std::optional<int> {
            const std::optional<QVariant> form = platform::storageValue(x.value, x.type);
            if (!form)
                return std::nullopt;
            return platform::bindStorageValue(statement, 1, *form);
        });
        EXPECT_EQ(direct, twoSteps) << x.value.typeName() << " as " << int(x.type);
    }
}

TEST(StoreValueCodec, DecimalTextsCompareAsNumbers)
{
    // Byte order would put "10" before "2" and "-10.5" after "-100" for the wrong reason; here the
    // numeric value decides, with NaN below every number.
    const char *ascending[]
        = {"NaN",  "-100", "-10.5", "-9.99", "-0.5", "0",   "0.001",
           "0.01", "2",    "9.99",  "10",    "10.5", "100", "12345678901234567890"};
    // Neighbours are compared in both directions, so the sign must flip when the arguments are
    // swapped.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(platform::compareStoredDecimals(ascending[i], ascending[i + 1]), -1)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(platform::compareStoredDecimals(ascending[i + 1], ascending[i]), 1);
    }
    // Different spellings of one number are equal, be it by trailing zeros, a signed zero or
    // leading zeros.
    EXPECT_EQ(platform::compareStoredDecimals("1.50", "1.5"), 0);
    EXPECT_EQ(platform::compareStoredDecimals("-0", "0"), 0);
    EXPECT_EQ(platform::compareStoredDecimals("007", "7"), 0);
    // The exponent is read: 1000 is greater than 999, though "1" sorts before "9".
    EXPECT_EQ(platform::compareStoredDecimals("1e3", "999"), 1);
    // A text that is no number comes after the numbers; two such texts are ordered as texts.
    EXPECT_EQ(platform::compareStoredDecimals("abc", "12345678901234567890"), 1);
    EXPECT_EQ(platform::compareStoredDecimals("abc", "abd"), -1);

    storetest::StoreFixture fixture;
    // Seven of the eight rows have an amount. The 10.50 of row 4 appears as 10.5, so the stored
    // text has lost its trailing zero.
    EXPECT_EQ(fixture.scalarText("SELECT group_concat(gross, ' ') FROM "
                                 "(SELECT gross FROM t WHERE gross IS NOT NULL ORDER BY gross)"),
              "-5 0 0.001 9.99 10.5 10.5 100");
    // Finds rows 1 and 4 although both are stored as 10.5, because the column compares by number.
    EXPECT_EQ(fixture.scalarText("SELECT count(*) FROM t WHERE gross = '10.50'"), "2");
    // Plain SQL numbers are accepted next to texts. The NULL result is wrapped in typeof, since
    // joining NULL with || would make the whole text NULL.
    EXPECT_EQ(fixture.scalarText("SELECT folvara_decimal_compare(3, '2.5') || ' ' || "
                                 "folvara_decimal_compare(0.1, '0.1') || ' ' || "
                                 "typeof(folvara_decimal_compare(NULL, '1'))"),
              "1 0 null");
}

} // namespace
