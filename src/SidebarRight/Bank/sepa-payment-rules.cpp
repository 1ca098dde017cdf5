/*
 * Normalises and checks the account, amount and text of a SEPA transfer. Accounts go through
 * compactIban or compactBic first and then to isIban or isBic, whose patterns accept neither
 * blanks nor a lower-case country code. amountProblem judges the same rounded value that
 * roundedGross hands to callers, so the amount tested and the amount written agree.
 */
#include "SidebarRight/Bank/sepa-payment-rules.h"

#include "Database/Schema/document-schema.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-strings.h"

#include <QRegularExpression>

namespace sepa {

namespace {

QString compact(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            result.append(c.toUpper());
    }
    return result;
}

} // namespace

QString compactIban(const QString &iban)
{
    return compact(iban);
}

bool isIban(const QString &iban)
{
    // \A and \z tie the pattern to the whole text; with $ in place of \z, a trailing line break
    // would still match.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Z]{2}[0-9]{2}[A-Za-z0-9]{1,30}\\z"));
    return pattern.match(iban).hasMatch();
}

QString compactBic(const QString &bic)
{
    return compact(bic);
}

bool isBic(const QString &bic)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Z0-9]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?\\z"));
    return pattern.match(bic).hasMatch();
}

std::optional<platform::Decimal> roundedGross(const DocumentSchema &document)
{
    const std::optional<platform::Decimal> gross = document.gross();
    if (!gross || gross->isNaN())
        return std::nullopt;
    return platform::twoDigits(*gross);
}

AmountProblem amountProblem(const DocumentSchema &document)
{
    static const platform::Decimal largest
        = *platform::Decimal::fromString(std::string_view("999999999.99"));
    // The first problem found wins: a negative gross in dollars is notPositive, not notEuro. Since
    // the rounded value is tested, 0.004 counts as 0.00.
    const std::optional<platform::Decimal> gross = roundedGross(document);
    if (!gross || *gross <= platform::Decimal::zero())
        return AmountProblem::notPositive;
    // The comparison is strict, so 999999999.99 itself still passes.
    if (*gross > largest)
        return AmountProblem::tooLarge;
    if (document.vqCurrencyCodeOrDefault() != u"EUR")
        return AmountProblem::notEuro;
    return AmountProblem::none;
}

QString fieldText(const QString &text, qsizetype limit)
{
    QString result;
    result.reserve(std::min(text.size(), limit * 2));
    qsizetype characters = 0;
    bool blank = true; // drops leading blanks and runs of blanks
    for (qsizetype i = 0; i < text.size() && characters < limit; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
            ++characters;
            blank = false;
            continue;
        }
        if (c.isSpace()) {
            if (!blank) {
                result.append(QLatin1Char(' '));
                ++characters;
            }
            blank = true;
            continue;
        }
        // A dropped character leaves the blank flag as it was, so blanks on both sides of it still
        // merge into one.
        if (!platform::isXmlCharacter(c.unicode()))
            continue;
        result.append(c);
        ++characters;
        blank = false;
    }
    // A trailing blank was counted towards the limit, so the result may be shorter: "ab cd" with
    // limit 3 collects "ab " and returns "ab".
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

} // namespace sepa
