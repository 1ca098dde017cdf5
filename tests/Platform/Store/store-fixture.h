#pragma once

#include "Platform/Store/key-value-source.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/sql-fragment.h"

#include <QList>
#include <QVariantMap>
#include <sqlite3.h>
#include <utility>

namespace storetest {

// A record of the fixture as the store's record layer would hand it to predicates.
class MapSource : public platform::KeyValueSource
{
public:
    explicit MapSource(QVariantMap values, QVariant self = {})
        : m_values(std::move(values)), m_self(std::move(self))
    { }
    QVariant valueForKeyPath(QStringView keyPath) const override
    {
        return m_values.value(keyPath.toString());
    }
    QVariant evaluatedObject() const override { return m_self; }

private:
    QVariantMap m_values;
    QVariant m_self;
};

// An in-memory SQLite database with one table "t" that has a column of each attribute type and
// eight rows (ids 1…8) with the texts, amounts, dates, flags and NULLs the predicate tests need.
class StoreFixture
{
public:
    StoreFixture();
    // The table with these rows instead (ids 1…n).
    explicit StoreFixture(const QList<QVariantMap> &rows);
    // Five rows of the values SQLite treats apart: texts with NUL, U+FFFE, U+FFFF and U+FFFD,
    // empty texts, doubles beyond the decimal's range (1e300, 1e-300, -1e300) and a NaN (stored
    // as NULL) against decimals of 0, 0.5 and 1e-128.
    static StoreFixture edgeValues();
    ~StoreFixture();
    StoreFixture(StoreFixture &&other) noexcept
        : m_db(std::exchange(other.m_db, nullptr)), m_records(std::move(other.m_records))
    { }
    StoreFixture(const StoreFixture &) = delete;
    StoreFixture &operator=(const StoreFixture &) = delete;

    sqlite3 *db() const { return m_db; }
    // Maps the fixture's attribute names to its columns and refuses everything else.
    platform::ColumnResolver resolver() const;

    // The rows read back from SQLite through the value codec, by id.
    const QMap<int, QVariantMap> &records() const { return m_records; }

    QList<int> idsInMemory(const platform::Predicate &predicate) const;
    QList<int> idsInSql(const platform::Predicate &predicate) const;
    // ids in the order of "ORDER BY <orderBy>, id" (the id breaks ties).
    QList<int> idsOrderedInSql(const platform::SqlFragment &orderBy) const;

    // Runs one statement that returns one text column; fails the test on an SQL error.
    QString scalarText(const QString &sql, const QVariantList &bindings = {}) const;
    int tableCount() const;

private:
    void populate(const QList<QVariantMap> &rows);
    QList<int> idsForWhere(const platform::SqlFragment &where, const QString &orderBy) const;

    sqlite3 *m_db = nullptr;
    QMap<int, QVariantMap> m_records;
};

} // namespace storetest
