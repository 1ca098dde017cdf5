#pragma once

#include <QString>
#include <QStringView>

// A pattern of the platform's regular-expression dialect (ICU) as QRegularExpression (PCRE2,
// with Unicode properties) reads it with the same meaning. What the two read differently:
// - a set inside a set, "[[0-9]]" or "[[0-9][a-f]]", is a union in ICU and is flattened into
//   one class ("[0-9]", "[0-9a-f]");
// - POSIX classes ("[[:alpha:]]", also standing alone as "[:alpha:]") are Unicode properties
//   in ICU ("[:alpha:]" is Alphabetic, not only letters) and are written as those properties;
// - with `freeSpacing` (comments and white space allowed), white space inside a set is
//   ignored in ICU and dropped here.
// Everything else (escapes, groups, comments, quantifiers) passes unchanged; set operations
// ("&&", "--") and negated sets inside sets are not translated.
QString vqPcrePatternFromIcu(QStringView pattern, bool freeSpacing);
