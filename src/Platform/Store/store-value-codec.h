#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/attribute-type.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace platform {

// How attribute values live in SQLite. The store writes and reads columns, and the predicate
// and sort translators bind values, only through these functions, so every path agrees:
//
//   text             TEXT (UTF-8)
//   date             INTEGER milliseconds since 1970-01-01 00:00 UTC (exact for QDateTime,
//                    so "date == %@" finds the stored moment); read back in local time
//   bytes            BLOB
//   decimal          TEXT of the exact value (Decimal::toString(): "-12.5", "NaN"), declared
//                    COLLATE folvara_decimal so that comparisons, ORDER BY and indexes
//                    order numerically ("9.99" < "10.5"; "1.50" equals "1.5")
//   boolean          INTEGER 0 or 1
//   integer16/32/64  INTEGER
//   float32/64       REAL (a float32 is stored as the double of the float)
//
// Absent values are NULL. Scalar columns are NOT NULL DEFAULT 0, so reading them never meets
// NULL; reading NULL from one still answers 0 or false, as the model promises.

// The column type and constraints for CREATE TABLE and ALTER TABLE ADD COLUMN.
QString sqlColumnDefinition(AttributeType type, bool scalar);

// The storage form of a record value: qint64, double, QString, QByteArray, or an invalid
// QVariant for NULL. No value when the value does not fit the type (a text for a date, a
// fraction for an integer, an int16 out of range, a double for a decimal: money never passes
// through a double).
std::optional<QVariant> storageValue(const QVariant &value, AttributeType type);

// The record value of a column of the current row, in the types of the value tree: QString,
// QDateTime, QByteArray, Decimal, bool, int (integer16/32), qint64, float, double; an invalid
// QVariant for NULL in an optional column.
QVariant columnValue(sqlite3_stmt *statement, int column, AttributeType type, bool scalar);

// Binds one storage-form value at a 1-based index; SQLITE_MISMATCH for any other type.
int bindStorageValue(sqlite3_stmt *statement, int index, const QVariant &value);
// Binds a record value of an attribute of `type` in its storage form, as storageValue and then
// bindStorageValue would, without the intermediate value for the common kinds (texts, whole
// numbers, flags, dates, bytes). Answers nothing when the value does not fit the type.
// With `kept`, texts and bytes are bound without a copy and their bytes held in it: the caller
// keeps them until the statement's bindings are cleared.
std::optional<int> bindAttributeValue(sqlite3_stmt *statement, int index, const QVariant &value,
                                      AttributeType type, std::vector<QByteArray> *kept = nullptr);
// Binds values to the parameters firstIndex, firstIndex + 1, …; stops at the first failure.
int bindStorageValues(sqlite3_stmt *statement, const QVariantList &values, int firstIndex = 1);

// The Decimal of a stored decimal text ("NaN" included); no value for text that is no number.
std::optional<Decimal> decimalFromStorageText(QByteArrayView text);

// The numeric order of two stored decimal texts (-1, 0, 1), the folvara_decimal collation:
// NaN before every number, texts that are no number after all numbers in byte order.
int compareStoredDecimals(QByteArrayView a, QByteArrayView b);

} // namespace platform
