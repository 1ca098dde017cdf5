#pragma once

#include <QVariant>
#include <functional>
#include <optional>

// Equality of two loosely typed values; an invalid QVariant is an absent value.
// 1. An absent first value equals only an absent second one; an absent second value equals
//    nothing else.
// 2. Two records of the object store are equal when their object ids are equal (see
//    vqSetRecordIdentity).
// 3. Any other two values compare by QVariant equality (object pointers by identity).
bool vqIsEqualAny(const QVariant &first, const QVariant &second);

// How vqIsEqualAny recognises records: the object id of a value that holds a record, nothing
// for any other value. The object store installs it; until then no value is a record.
using VqRecordIdentity = std::function<std::optional<QVariant>(const QVariant &value)>;
void vqSetRecordIdentity(VqRecordIdentity identity);
