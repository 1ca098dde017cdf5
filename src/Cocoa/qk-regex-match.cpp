/*
 * Answers from a stored match and a table of group numbers; names are resolved through that table
 * because the compiled expression no longer contains them.
 */
#include "Cocoa/qk-regex-match.h"

QKRegexMatch::QKRegexMatch(QHash<QString, int> groupNameMappings, QString text,
                           QRegularExpressionMatch match)
    : m_groupNameMappings(std::move(groupNameMappings)), m_text(std::move(text)),
      m_match(std::move(match))
{ }

platform::TextRange QKRegexMatch::range() const
{
    return {m_match.capturedStart(0), m_match.capturedLength(0)};
}

QString QKRegexMatch::stringValue() const
{
    return m_match.captured(0);
}

std::optional<QString> QKRegexMatch::stringForGroupName(const QString &name) const
{
    // The table comes from counting parentheses in the pattern's text, so a number found here
    // still has to be checked against the match.
    const auto found = m_groupNameMappings.constFind(name);
    if (found == m_groupNameMappings.cend())
        return std::nullopt;
    // A number beyond the expression's groups (possible, see QKRegex) took no part either.
    if (*found > m_match.lastCapturedIndex() || m_match.capturedStart(*found) < 0)
        return std::nullopt;
    return m_match.captured(*found);
}
