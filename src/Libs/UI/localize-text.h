#pragma once

#include "Platform/Foundation/localized-strings.h"

#include <QString>
#include <optional>

// Interface texts are written in one language and translated at run time, the text itself
// being the key of the strings table.

// The translation of `text`; none when the table has no entry.
std::optional<QString> vqLocalizedString(const QString &text,
                                         const platform::LocalizedStrings &strings
                                         = platform::LocalizedStrings::main());
// The text to show: the translation with "..." written as "…"; an untranslated or empty text
// stays exactly as it is.
QString vqLocalize(const QString &text,
                   const platform::LocalizedStrings &strings = platform::LocalizedStrings::main());
