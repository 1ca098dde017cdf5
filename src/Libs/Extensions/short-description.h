#pragma once

#include <QString>
#include <QVariant>

// The text form of a value for log lines, cut to its first 80 characters followed by "..."
// when longer. An absent value reads "nil", a text is itself, lists and maps read as compact
// JSON, other values by their text form. Characters are those a reader sees (grapheme
// clusters), so a cut never splits one.
QString vqShortDescription(const QVariant &value);
