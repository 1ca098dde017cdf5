#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>

// Writers of JSON text from value trees (json-value.h). None of them but vqJSONEncodePretty
// writes blanks or line breaks; strings are escaped as RFC 8259 asks (quote, backslash, control
// characters), "/" and all other characters, non-ASCII included, stay as they are in UTF-8.

// The canonical text that transaction checksums, hash chains, tag lists and tax texts rely on:
// equal value trees always give identical text. Object entries are sorted by their whole entry
// text ("key":value) in UTF-8 byte order. Numbers are written as numbers, Booleans as true and
// false (a number 1 is never written as true). Bytes become URL-safe base64 without "=", a URL
// its absolute (percent-encoded) text, a VqJSONEncodable its JSON form, a date its description
// "yyyy-MM-dd HH:mm:ss +0000" in UTC and any other value its description (vqValueDescription),
// all quoted. A whole-number double below 2^53 is written in plain digits (1700000000), other
// doubles in their shortest form (0.1, 1e+300). A floating-point value that is not finite, or a
// decimal not-a-number, is written as null so that the text stays JSON. With `omitNil`, absent
// entries and elements are left out; otherwise they are written as null. Never fails.
QString vqJSONString(const QVariant &value, bool omitNil = false);
// The same text as UTF-8 bytes.
QByteArray vqJSONData(const QVariant &value, bool omitNil = false);

// vqJSONData's text appended to `out`, for writers that put many values into one text.
void vqJSONAppend(std::string &out, const QVariant &value, bool omitNil = false);
// vqJSONQuoted's text appended to `out` as UTF-8.
void vqJSONAppendQuoted(std::string &out, QStringView text);
// vqJSONData's text of a double and of an integer appended to `out`, without the value node.
void vqJSONAppendDouble(std::string &out, double value);
void vqJSONAppendInteger(std::string &out, qint64 value);

// The text as a JSON string literal, quotes included. A lone UTF-16 surrogate, which has no
// UTF-8 form, is written as its escape ("\udc00"), which vqJSONParse reads back unchanged.
QString vqJSONQuoted(QStringView text);

// Serialises a JSON-ready tree (vqJSONCompatible): an object or an array at the top, inside only
// objects, arrays, texts, Booleans, finite numbers and null. Keys are sorted in the order of
// their UTF-16 code units. A tree holding anything else (a date, bytes, an absent value, NaN)
// is refused with nothing instead of being written.
std::optional<QString> vqJSONStringFromObject(const QVariant &value);
// The same text as UTF-8 bytes.
std::optional<QByteArray> vqJSONDataFromObject(const QVariant &value);

// The shared encoder's form (sorted keys, "/" unescaped), used for typed records such as
// transaction headers: keys sorted as in vqJSONStringFromObject, absent entries left out like
// optional fields without a value, bytes as standard base64 with "=", a URL as its absolute text,
// a date as the number of seconds since 2001-01-01 00:00:00 UTC (the coder's default date form),
// a VqJSONEncodable as its JSON form, decimals as their exact text. Throws VqJSONError
// (invalidValue) for a value without a JSON form: a non-finite number or a value of another type.
QByteArray vqJSONEncode(const QVariant &value);

// vqJSONEncode's form laid out for people (the shared encoder's pretty-printed form, used for
// files that a person may open): one entry or element a line, indented by two blanks per level,
// " : " between key and value. Same errors.
QByteArray vqJSONEncodePretty(const QVariant &value);
