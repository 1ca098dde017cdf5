/*
 * Looks a text up in the strings table and changes the dots only in a translation that was found.
 */
#include "Libs/UI/localize-text.h"

std::optional<QString> vqLocalizedString(const QString &text,
                                         const platform::LocalizedStrings &strings)
{
    return strings.find(text);
}

QString vqLocalize(const QString &text, const platform::LocalizedStrings &strings)
{
    if (text.isEmpty())
        return text;
    std::optional<QString> translated = vqLocalizedString(text, strings);
    if (!translated)
        return text;
    // All occurrences change, in the local copy, not the table.
    return translated->replace(QStringLiteral("..."), QStringLiteral("\u2026"));
}
