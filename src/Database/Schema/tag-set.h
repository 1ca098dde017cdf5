#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The text form of a record's tag set: a JSON object from tag uid to true. Sync merges tag
// changes with these functions and the data model lists and edits tags with them. Text that
// does not read, or is not an object of Booleans only, counts as the empty set. None of them
// throws or logs.

QMap<QString, bool> tagsDictionary(const std::optional<QString> &tagsJson);

// Sets each uid of the list to true, or removes it when `value` is false.
void setTagUids(const QStringList &uids, bool value, QMap<QString, bool> &tags);

// The tag set text with the uids set or removed: compact, keys sorted; "{}" when empty.
QString tagsJson(const std::optional<QString> &tagsJson, const QStringList &uids, bool value);

// The uids whose value is true.
QStringList tagUids(const std::optional<QString> &tagsJson);
