#pragma once

#include <QString>

// The name the recognition language menu shows for a language code ("en-US"): the string
// table's "vision_<code>" when it has a translation, else the language's name in the current
// locale, else "English".
QString vqVisionLanguageDisplayName(const QString &code);
