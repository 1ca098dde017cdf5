#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>

namespace platform {

// The options of a text comparison: [c] ignores case (full Unicode case folding, so "ß" equals
// "ss"), [d] ignores diacritics (marks removed after canonical decomposition, so "Müller" equals
// "Muller"; "Mueller" stays a different text).
enum class TextFoldOption {
    caseInsensitive = 1,
    diacriticInsensitive = 2,
};
Q_DECLARE_FLAGS(TextFoldOptions, TextFoldOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextFoldOptions)

// The folded form under which texts compare. Two texts are equal under the options exactly when
// their folded forms are equal; the result is in composed normal form (NFC). With no options the
// text is returned unchanged. This one function backs both the in-memory comparisons and the
// SQL function of the store, so that both give the same answers.
QString foldText(QStringView text, TextFoldOptions options);
// The same for UTF-8 text; plain ASCII is folded without leaving UTF-8.
QByteArray foldUtf8(QByteArrayView text, TextFoldOptions options);

// Orders texts by Unicode code points (-1, 0 or 1), which is the order of SQLite's BINARY
// collation over UTF-8; UTF-16 unit order differs for characters above U+FFFF.
int compareCodePoints(QStringView a, QStringView b);

} // namespace platform
