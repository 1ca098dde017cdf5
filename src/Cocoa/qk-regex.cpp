/*
 * Compiles an ICU pattern with freely named groups into a PCRE2 expression and runs it over texts.
 * The constructor does all the preparation: it numbers the named groups, strips their names,
 * translates the rest and compiles it. Both list methods collect what enumerateMatchesInString()
 * hands them. Cached objects live in one table guarded by a mutex.
 */
#include "Cocoa/qk-regex.h"

#include "Cocoa/icu-pattern.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/QebKit/qeb-assert.h"

#include <QMutex>

namespace {
const QRegularExpression &namedGroupFinder()
{
    // Lookbehinds "(?<=" and "(?<!" do not match, since "=" and "!" cannot be part of a name.
    static const QRegularExpression finder(QStringLiteral(R"(\(\?\<([\w\d\-]+)\>)"));
    return finder;
}

const QRegularExpression &captureGroupFinder()
{
    // A named group "(?<name>" passes the lookahead and is counted like a plain one.
    static const QRegularExpression finder(QStringLiteral(R"(\((?!\?([\:\#\=\!]|\<\!|\<\=)))"));
    return finder;
}

QRegularExpression::PatternOptions patternOptions(QKRegexOptions options)
{
    // ICU is Unicode-aware throughout: \w, \d, \b, POSIX classes and case folding.
    QRegularExpression::PatternOptions result = QRegularExpression::UseUnicodePropertiesOption;
    if (options & QKRegexOption::caseInsensitive)
        result |= QRegularExpression::CaseInsensitiveOption;
    if (options & QKRegexOption::allowCommentsAndWhitespace)
        result |= QRegularExpression::ExtendedPatternSyntaxOption;
    if (options & QKRegexOption::dotMatchesLineSeparators)
        result |= QRegularExpression::DotMatchesEverythingOption;
    if (options & QKRegexOption::anchorsMatchLines)
        result |= QRegularExpression::MultilineOption;
    // ignoreMetacharacters sets no flag here; configure() handles it by escaping the pattern.
    return result;
}
} // namespace

QKRegex::QKRegex(const QString &pattern, QKRegexOptions options)
    : m_pattern(pattern), m_options(options)
{
    configure();
}

std::shared_ptr<const QKRegex> QKRegex::regexWithPattern(const QString &pattern,
                                                         QKRegexOptions options, bool cache)
{
    if (!cache)
        return std::make_shared<const QKRegex>(pattern, options);
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const QKRegex>> regexes;
    // Only digits follow the last slash, so two different pairs of pattern and options cannot
    // share a key, even when the pattern contains slashes.
    const QString key = pattern + u'/' + QString::number(options.toInt());
    {
        QMutexLocker locker(&lock);
        if (const auto found = regexes.constFind(key); found != regexes.cend())
            return *found;
    }
    // Compiled outside the lock; when two threads race, the first stored object wins.
    auto made = std::make_shared<const QKRegex>(pattern, options);
    QMutexLocker locker(&lock);
    // value() returns the object another thread may have stored meanwhile, and `made` otherwise,
    // so all callers end up with the same object.
    return *regexes.insert(key, regexes.value(key, made));
}

QString QKRegex::escapedPattern(const QString &text)
{
    static const QString metacharacters = QStringLiteral("\\*?+[](){}^$|./-#&~");
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (metacharacters.contains(c) || c.isSpace())
            result += u'\\';
        result += c;
    }
    return result;
}

void QKRegex::setLabel(const QString &label, int offset)
{
    // insert() replaces an earlier entry, so a name defined twice would answer for its last group.
    m_groupNameMappings.insert(label, offset + 1);
}

void QKRegex::configure()
{
    QRegularExpressionMatchIterator named = namedGroupFinder().globalMatch(m_pattern);
    while (named.hasNext()) {
        const QRegularExpressionMatch match = named.next();
        const QString label = match.captured(1);
        if (m_groupNameMappings.contains(label)) {
            platform::QebLog::sharedObject().logAssertion(
                QStringLiteral("Only define once!"), "!self->_groupNameMappings[label]", __FILE__,
                __LINE__, static_cast<const char *>(__PRETTY_FUNCTION__));
        }
        // The text before the group excludes its own parenthesis, which setLabel() adds: in
        // "(\d+)(?<a>x)" one group precedes "a", so "a" gets number 2.
        const QString before = m_pattern.left(match.capturedStart(0));
        int count = 0;
        for (QRegularExpressionMatchIterator groups = captureGroupFinder().globalMatch(before);
             groups.hasNext(); groups.next())
            ++count;
        setLabel(label, count);
    }

    // Each named group becomes a plain capturing one, "(?<3-DAY>\d+)" turning into "(\d+)", so the
    // numbers counted above stay valid. PCRE2 would reject such a name. m_pattern keeps the names
    // for pattern().
    QString rewritten = m_pattern;
    for (auto it = m_groupNameMappings.cbegin(); it != m_groupNameMappings.cend(); ++it)
        rewritten.replace(QStringLiteral("(?<") + it.key() + u'>', QStringLiteral("("));

    const bool literal = m_options & QKRegexOption::ignoreMetacharacters;
    const QString compiled = literal
        ? QRegularExpression::escape(rewritten)
        : vqPcrePatternFromIcu(rewritten,
                               bool(m_options & QKRegexOption::allowCommentsAndWhitespace));
    QRegularExpression regex(compiled, patternOptions(m_options));
    if (!regex.isValid()) {
        vqLog().debug(QStringLiteral("••• error = ") + regex.errorString()
                      + QStringLiteral(" at offset ")
                      + QString::number(regex.patternErrorOffset()));
        platform::logImportantAssertion("!!(_regex)");
        // m_regex stays empty, which is how the match operations know to find nothing.
        return;
    }
    // Compiles now instead of at the first match, so users of a shared object do not pay for it
    // later.
    regex.optimize();
    m_regex = std::move(regex);
}

QStringList QKRegex::allStringMatchesinString(const QString &text) const
{
    QStringList result;
    enumerateMatchesInString(
        text, [&](const QKRegexMatch &match, bool &) { result.append(match.stringValue()); });
    return result;
}

QList<QKRegexMatch> QKRegex::allRegexMatchesInString(const QString &text) const
{
    QList<QKRegexMatch> result;
    enumerateMatchesInString(text,
                             [&](const QKRegexMatch &match, bool &) { result.append(match); });
    return result;
}

void QKRegex::enumerateMatchesInString(
    const QString &text,
    const std::function<void(const QKRegexMatch &match, bool &stop)> &block) const
{
    if (!m_regex)
        return;
    QRegularExpressionMatchIterator matches = m_regex->globalMatch(text);
    bool stop = false;
    // `stop` is passed by reference and tested before the next match is fetched. Each match object
    // holds its own text and name table, so a caller may keep it after the enumeration.
    while (!stop && matches.hasNext())
        block(QKRegexMatch(m_groupNameMappings, text, matches.next()), stop);
}
