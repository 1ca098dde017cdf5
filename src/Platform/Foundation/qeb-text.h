#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The pieces of `text` between runs of white space and line breaks (QChar::isSpace), without
// empty pieces.
QStringList whitespaceSeparatedWords(QStringView text);

// Every run of white space becomes one blank and both ends are stripped.
QString collapsedWhitespace(QStringView text);

// The last `count` characters (code points; all of a shorter text).
QString lastCharacters(const QString &text, qsizetype count);

// `text` as one file-name component: NUL, "/" and control characters become `replacement`,
// and the names "." and ".." become replacement characters, so that the result never names
// the folder itself or its parent. The empty text stays empty.
QString sanitizedFileNameComponent(const QString &text, QChar replacement = QLatin1Char('-'));

// `text` as a relative path: each "/"-separated component is sanitised as above and empty
// components (leading, trailing or doubled slashes) are dropped, so the result can neither
// be absolute nor leave its folder. Nothing when no component is left.
std::optional<QString> stringBySanitizingFileNameAcceptFolderSlashes(const QString &text);

} // namespace platform
