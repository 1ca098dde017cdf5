#pragma once

#include "Platform/Foundation/text-range.h"

#include <QHash>
#include <QRegularExpressionMatch>
#include <QString>
#include <optional>

// One match of a QKRegex in a text, answering group texts by name.
class QKRegexMatch
{
public:
    QKRegexMatch(QHash<QString, int> groupNameMappings, QString text,
                 QRegularExpressionMatch match);

    const QRegularExpressionMatch &match() const { return m_match; }
    const QString &text() const { return m_text; }
    // The whole match's range in text().
    platform::TextRange range() const;

    // The text covered by the whole match.
    QString stringValue() const;
    // The text of the named group; none for a name the expression does not define and for a
    // group that did not take part in the match.
    std::optional<QString> stringForGroupName(const QString &name) const;
    std::optional<QString> operator[](const QString &name) const
    {
        return stringForGroupName(name);
    }

private:
    QHash<QString, int> m_groupNameMappings;
    QString m_text;
    QRegularExpressionMatch m_match;
};
