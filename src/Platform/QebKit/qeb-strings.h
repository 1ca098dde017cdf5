#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

namespace platform {

// Text operations of payment texts, files and addresses.

// The lines of `text` (split at "\n", "\r\n" or "\r") with white space stripped at both ends
// of each and the empty ones dropped, joined with "\n".
QString collapseLines(QStringView text);

// `text` escaped for XML character data and attribute values: & < > " ' become entities, and
// what XML 1.0 cannot hold at all (control characters but tab and line breaks, U+FFFE, U+FFFF,
// a lone surrogate) is dropped, so that text from a PDF or a scan never makes a file
// ill-formed.
QString escapeXml(QStringView text);

// Whether XML 1.0 can hold the UTF-16 unit `c` on its own; a surrogate never can (a whole
// pair can).
bool isXmlCharacter(char16_t c);

// `url` with `items` appended as its query, in their order: each key and value is
// percent-encoded except for the unreserved characters of RFC 3986 (so "&", "=", "+", "#"
// and blanks never change the query's structure). Joined to an existing query with "&".
QString addQuery(const QString &url, const QList<std::pair<QString, QString>> &items);

} // namespace platform
