#pragma once

#include "Cocoa/qk-regex-match.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The options of the platform's regular expressions, with their numeric values.
enum class QKRegexOption : unsigned {
    caseInsensitive = 1,
    allowCommentsAndWhitespace = 2,
    ignoreMetacharacters = 4,
    dotMatchesLineSeparators = 8,
    anchorsMatchLines = 16,
    useUnixLineSeparators = 32,
    useUnicodeWordBoundaries = 64,
};
Q_DECLARE_FLAGS(QKRegexOptions, QKRegexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(QKRegexOptions)

// A compiled regular expression of the platform's dialect (ICU, see icu-pattern.h) whose named
// groups may have any name of word characters, digits and hyphens ("3-DAY"). Names are
// removed from the pattern before it is compiled, and each is looked up through the number
// of its group: the count of opening parentheses before it, counted in the text, plus one.
// Counting is textual: every "(" counts that is not followed by "?:", "?#", "?=", "?!", "?<!"
// or "?<=", so an escaped "\(" counts too and moves the numbers of the names after it.
//
// Immutable once made; any thread may use it. An invalid pattern gives an object without an
// expression (logged) whose match operations find nothing.
class QKRegex
{
public:
    // Case-insensitive, comments and white space allowed, anchors match lines (19).
    static constexpr QKRegexOptions defaultOptions {QKRegexOption::caseInsensitive
                                                    | QKRegexOption::allowCommentsAndWhitespace
                                                    | QKRegexOption::anchorsMatchLines};

    explicit QKRegex(const QString &pattern, QKRegexOptions options = defaultOptions);

    // With `cache`, the process-wide object for pattern and options (made on first use);
    // without it, a new object and the cache is neither read nor written.
    static std::shared_ptr<const QKRegex> regexWithPattern(const QString &pattern,
                                                           QKRegexOptions options, bool cache);

    // The text with the dialect's metacharacters escaped, so that it matches itself.
    static QString escapedPattern(const QString &text);

    const QString &pattern() const { return m_pattern; }
    QKRegexOptions options() const { return m_options; }
    // The compiled expression; none when compiling failed.
    const std::optional<QRegularExpression> &regex() const { return m_regex; }
    // Group name → the 1-based number of its capture group.
    const QHash<QString, int> &groupNameMappings() const { return m_groupNameMappings; }

    // Every match of the whole text, left to right.
    QStringList allStringMatchesinString(const QString &text) const;
    QList<QKRegexMatch> allRegexMatchesInString(const QString &text) const;
    // Calls `block` for each match, left to right, until it sets `stop`.
    void enumerateMatchesInString(
        const QString &text,
        const std::function<void(const QKRegexMatch &match, bool &stop)> &block) const;

private:
    void configure();
    void setLabel(const QString &label, int offset);

    QString m_pattern;
    QKRegexOptions m_options;
    QHash<QString, int> m_groupNameMappings;
    std::optional<QRegularExpression> m_regex;
};
