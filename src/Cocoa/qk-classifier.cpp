/*
 * Reduces a content text to a short key by cleaning it line by line, joining the first two lines
 * that pass the filter and cutting the result. Digits, punctuation and short words go before the
 * filter runs, so it judges a line by its remaining words.
 */
#include "Cocoa/qk-classifier.h"

#include "Database/Schema/document-schema.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

constexpr int fingerprintLength = 12;
constexpr int minimumLength = 3;
constexpr int minimumWordLength = 3;
const char *const skippedLineStarts[] = {"rechnung", "invoice", "order", "bestelln"};

QString collapsedLower(const QString &text)
{
    return text.simplified().toLower();
}

// The words of 3 letters or more of a line, or the empty text.
QString lineWords(const QString &line)
{
    static const QRegularExpression notLetters(
        QStringLiteral("[^a-z\\s]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString text = line;
    // Other characters are removed, not replaced by a blank, so their neighbours close up:
    // "Müller" becomes "Mller".
    text.remove(notLetters);
    QStringList words;
    for (const QString &word : collapsedLower(text).split(
             QRegularExpression(QStringLiteral("[ \\t]")), Qt::SkipEmptyParts)) {
        if (word.size() >= minimumWordLength)
            words.append(word);
    }
    return words.join(u' ');
}

bool isSkipped(const QString &words)
{
    // This is a prefix test on the cleaned words: "An order" loses "an" and is skipped as "order".
    return words.isEmpty()
        || std::any_of(std::begin(skippedLineStarts), std::end(skippedLineStarts),
                       [&](const char *start) { return words.startsWith(QLatin1String(start)); });
}

} // namespace

QString QKClassifier::metaData(const DocumentSchema &document)
{
    return metaData(document.content());
}

QString QKClassifier::metaData(const std::optional<QString> &content)
{
    if (!content)
        return {};
    QString candidate;
    int accepted = 0;
    for (const QString &line : QString(*content).replace(u'\r', u'\n').split(u'\n')) {
        const QString words = lineWords(line);
        if (isSkipped(words))
            continue;
        candidate += words;
        if (++accepted == 2)
            break;
        candidate += u' ';
    }
    // One candidate text: making it unique and sorting leave it as it is.
    const QString fingerprint = accepted ? collapsedLower(candidate) : QString();
    // Lower-casing also trims the blank left behind when only one line was accepted.
    if (fingerprint.size() < minimumLength)
        return {};
    // The cut ignores word ends: "acme gmbh berlin" gives "acme gmbh be".
    return fingerprint.left(fingerprintLength);
}
