#pragma once

#include <QString>
#include <QVariant>

// The textual description of any value of a value tree (json-value.h), for log lines and for
// the canonical JSON writer's last resort: a date as "yyyy-MM-dd HH:mm:ss +0000" in UTC, a
// text as itself, a number as its plain text, bytes as "<hex>", containers as canonical JSON,
// the null object as "<null>", an absent value as "nil" and any other type as its text form
// when Qt has one, else as "<type name>".
QString vqValueDescription(const QVariant &value);

// The qualified type name of the value ("QDateTime", "platform::Decimal"); "nil" when absent.
QString vqTypeName(const QVariant &value);
