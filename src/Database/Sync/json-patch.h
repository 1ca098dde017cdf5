#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The difference between two JSON objects, so that a JSON-valued attribute is synchronised by
// the members that changed rather than as a whole: a changed or added member with its new
// value, a removed member as null, a nested object as the difference of its members. Nothing
// stands for "no difference". None of these throws or logs.

// With no new object the result is nothing; with no old object the new object itself. A
// nested object contributes only a non-empty difference, so an empty object that replaces a
// non-object value contributes nothing.
std::optional<QVariantMap> jsonPatch(const std::optional<QVariantMap> &from,
                                     const std::optional<QVariantMap> &to);

// Deep equality of two JSON values: numbers by value (1 equals 1.0, a Boolean only a
// Boolean), objects and arrays member by member. An absent first value counts as null; an
// absent second value equals nothing.
bool jsonValuesEqual(const QVariant &first, const QVariant &second);

// jsonPatch of JSON bytes or text, read leniently; an input whose top level is not an object,
// or that does not read, counts as no object.
std::optional<QVariantMap> jsonPatch(const std::optional<QByteArray> &fromData,
                                     const std::optional<QByteArray> &toData);
std::optional<QVariantMap> jsonPatch(const std::optional<QString> &fromText,
                                     const std::optional<QString> &toText);
