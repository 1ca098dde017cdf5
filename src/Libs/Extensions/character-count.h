#pragma once

#include <QString>

// The number of characters as the user sees them (extended grapheme clusters): "é" written as
// "e" and a combining accent is one, as is an emoji made of several code points. Any thread.
qsizetype vqCharacterCount(const QString &text);
