/*
 * Splits, trims and cleans text by scanning UTF-16 units. The two file-name functions build on
 * each other: the path form splits at "/" and cleans each piece as a single component.
 */
#include "Platform/Foundation/qeb-text.h"

namespace platform {

QStringList whitespaceSeparatedWords(QStringView text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a space, so a last word with nothing behind it is still
        // added.
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            words += text.mid(start, i - start).toString();
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

QString collapsedWhitespace(QStringView text)
{
    return whitespaceSeparatedWords(text).join(QLatin1Char(' '));
}

QString lastCharacters(const QString &text, qsizetype count)
{
    qsizetype start = text.size();
    for (; count > 0 && start > 0; --count) {
        --start;
        // Steps over both halves of a surrogate pair as one character: for "a" plus an emoji (size
        // 3) and count 1, start goes from 2 to 1. A count of 0 or less gives an empty text.
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return text.mid(start);
}

namespace {
bool isForbiddenInName(QChar c)
{
    return c.unicode() == 0 || c == QLatin1Char('/') || c.category() == QChar::Other_Control;
}
} // namespace

QString sanitizedFileNameComponent(const QString &text, QChar replacement)
{
    // A replacement that is itself forbidden, or a dot (".." would survive), falls back to "-".
    if (isForbiddenInName(replacement) || replacement == QLatin1Char('.'))
        replacement = QLatin1Char('-');
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return QString(text.size(), replacement);
    QString result = text;
    for (QChar &c : result) {
        if (isForbiddenInName(c))
            c = replacement;
    }
    return result;
}

// "/a//../b" splits into "a", ".." and "b" and becomes "a/--/b"; "/" leaves no component and gives
// nothing.
std::optional<QString> stringBySanitizingFileNameAcceptFolderSlashes(const QString &text)
{
    QStringList components;
    for (const QString &part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        components += sanitizedFileNameComponent(part);
    if (components.isEmpty())
        return std::nullopt;
    return components.join(QLatin1Char('/'));
}

} // namespace platform
