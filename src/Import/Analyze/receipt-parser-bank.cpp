/*
 * Finds IBANs in two stages that both draw on the country table. One large expression, with an
 * alternative per country, picks candidates that may be broken up by white space; validateIBAN()
 * then normalises each one and checks length, structure and check digits. Candidates are reported
 * to the callback before validation, but only valid ones enter the result. A new table row
 * therefore extends both search and validation.
 */
#include "Import/Analyze/receipt-parser-bank.h"

#include "Cocoa/qk-regex.h"
#include "Import/Analyze/iban-countries.h"

namespace {
// Limited to ASCII because QChar::isDigit() also accepts digits of other scripts, for which
// subtracting '0' in checkDigitsHold() would give wrong values.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// Calls `each` with the kind letter (F, U or A) of every BBAN character of the structure.
template<class Each>
void forEachBbanCharacter(const IbanCountry &country, Each &&each)
{
    const QStringView structure(country.structure);
    // Groups are three characters wide: F08F10 calls `each` eight times with F and then ten times
    // more. An incomplete group at the end would be ignored.
    for (qsizetype i = 0; i + 2 < structure.size(); i += 3) {
        const int count = structure.sliced(i + 1, 2).toInt();
        for (int n = 0; n < count; ++n)
            each(structure[i]);
    }
}

bool fitsKind(QChar kind, QChar c)
{
    if (kind == u'F')
        return isAsciiDigit(c);
    if (kind == u'U')
        return isAsciiUpper(c);
    return isAsciiDigit(c) || isAsciiUpper(c);
}

// The IBAN with its first four characters moved to the end and letters as numbers (A = 10
// ... Z = 35) must leave the remainder 1 when divided by 97.
bool checkDigitsHold(const QString &iban)
{
    // Expects only ASCII digits and capitals, at least four of them, as validateIBAN() prepares
    // them; everything that is not a digit is computed as a letter.
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        if (isAsciiDigit(c))
            remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        else
            remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
    }
    return remainder == 1;
}

QString characterClass(QChar kind)
{
    if (kind == u'F')
        return QStringLiteral("[0-9]");
    if (kind == u'U')
        return QStringLiteral("[A-Z]");
    return QStringLiteral("[0-9A-Za-z]");
}

const QKRegex &ibanExpression()
{
    // Built once on first use, which the language makes thread-safe. Country codes are unique in
    // the table, so the order of the alternatives does not affect what matches.
    static const QKRegex expression = [] {
        QStringList alternatives;
        for (const IbanCountry &country : ibanCountries()) {
            QStringList elements {QString(QChar(country.code[0])), QString(QChar(country.code[1])),
                                  QStringLiteral("\\d"), QStringLiteral("\\d")};
            forEachBbanCharacter(country,
                                 [&](QChar kind) { elements.append(characterClass(kind)); });
            alternatives.append(u'(' + elements.join(QStringLiteral("\\s*")) + u')');
        }
        return QKRegex(alternatives.join(u'|'));
    }();
    return expression;
}

QString withoutWhiteSpace(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // isSpace() also covers line breaks and no-break spaces.
    for (const QChar c : text) {
        if (!c.isSpace())
            result += c;
    }
    return result;
}
} // namespace

bool QKReceiptParserBank::validateIBAN(const QString &text)
{
    QString iban;
    for (const QChar c : text) {
        if (isAsciiDigit(c) || isAsciiUpper(c))
            iban += c;
        else if (c >= u'a' && c <= u'z')
            iban += c.toUpper();
    }
    // The size test keeps texts without a full country code and check digits away from the lookup.
    const IbanCountry *country
        = iban.size() >= 4 ? ibanCountry(QStringView(iban).left(2)) : nullptr;
    if (!country || iban.size() != country->length)
        return false;
    qsizetype position = 4;
    bool fits = true;
    // The walk cannot be stopped from inside, so `fits` stays false after the first mismatch, and
    // the position test guards the index for the remaining calls.
    forEachBbanCharacter(*country, [&](QChar kind) {
        fits = fits && position < iban.size() && fitsKind(kind, iban[position]);
        ++position;
    });
    return fits && position == iban.size() && checkDigitsHold(iban);
}

QList<QVariantMap> QKReceiptParserBank::findBankInfoInText(const QString &text, const Block &block)
{
    QList<QVariantMap> result;
    ibanExpression().enumerateMatchesInString(text, [&](const QKRegexMatch &match, bool &) {
        const QString candidate = withoutWhiteSpace(match.stringValue());
        if (block)
            block(text, match.range(), candidate, std::nullopt, QString(), QString());
        // Leaves only this match; the search goes on with the next one.
        if (!validateIBAN(candidate))
            return;
        result.append({
            {QStringLiteral("iban"), candidate},
            {QStringLiteral("account"), QString()},
            {QStringLiteral("bnc"), QString()},
            {QStringLiteral("valid"), 1},
            {QStringLiteral("range"), platform::textRangeString(match.range())},
        });
    });
    return result;
}
