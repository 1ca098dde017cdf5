#pragma once

#include "Platform/Foundation/decimal.h"

#include <QMap>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <source_location>
#include <span>
#include <string>

class BaseSchema;

// The record JSON form: one record under the library's external names, as a dictionary that
// travels in a new library's first transaction and to the web application. Every key of a
// kind is always present; an optional attribute without a value is the null object
// (vqJSONNull), never left out, so that a reader sees the whole key list. Values are
// value-tree nodes (json-value.h) that vqJSONCompatible and the JSON writers take as they are.

// How an attribute's value appears in the form.
enum class VqRecordJSONForm {
    text, // the text, or null
    boolean, // a scalar Boolean: true or false
    optionalBoolean, // true, false, or null when unset
    time, // seconds since 1970-01-01 00:00:00 UTC with their fraction, or null
    dayNumber, // vqDayNumber of the date (an integer such as 20240305), or null
    number, // a decimal, kept exact (money never passes through a double), or null
    integer, // a scalar integer
    float32, // a scalar single-precision number
    bytes, // the bytes unchanged (made URL-safe base64 later), or null
    base64Text, // the bytes as standard base64 without "=", or null
    tagMap, // a tags text as its dictionary from uid to Boolean; {} when unreadable
};

// One entry of a kind's form: the key, the attribute it is read from and its form.
struct VqRecordJSONField
{
    QStringView key;
    QStringView attribute;
    VqRecordJSONForm form;
};

// The form of `record` with "_id", "_type" = `type`, the keys that every kind carries
// ("_deleted", "created", "hide", "links", "name", "notes", "title", "updated") and `fields`.
// A record without uid gives nothing and one warning naming the record, logged at `at` (the
// kind's toJsonRecord); no partial form is made. On the record's context queue.
std::optional<QVariantMap> vqRecordJSONForm(const BaseSchema &record, QStringView type,
                                            std::span<const VqRecordJSONField> fields,
                                            std::source_location at
                                            = std::source_location::current());

// An entry that a kind computes rather than reads from one attribute (a document's "net").
struct VqRecordJSONEntry
{
    QStringView key;
    QVariant value;
};

// The canonical JSON text (vqJSONData) of vqRecordJSONForm's form with the `derived` entries
// added, appended to `out` without building the form: for writers of many records. Appends
// nothing and gives false where vqRecordJSONForm gives nothing.
bool vqAppendRecordJSON(std::string &out, const BaseSchema &record, QStringView type,
                        std::span<const VqRecordJSONField> fields,
                        std::span<const VqRecordJSONEntry> derived,
                        std::source_location at = std::source_location::current());

// The form of a derived amount: the decimal, or null for none and for not-a-number (which no
// JSON text can hold).
QVariant vqRecordJSONNumber(const std::optional<platform::Decimal> &value);
// An object of such amounts, by key.
QVariantMap vqRecordJSONNumbers(const QMap<QString, platform::Decimal> &values);
