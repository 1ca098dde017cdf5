#pragma once

#include <QString>

// The words of `text` (split at every run of white space and line breaks) joined with one
// blank, or with nothing; leading and trailing white space disappears.
QString vqCollapsedWhitespace(const QString &text);
QString vqRemovedWhitespace(const QString &text);
