/*
 * Searches a text for currency signs and words and counts the codes they stand for. The name table
 * feeds both the expression and the lookup map, so a new row reaches both. Each match is
 * lower-cased, resolved through the default currency or else the map, counted, passed to the
 * callback and added to the result. The most frequent code is stored in the object only at the
 * end, replacing whatever an earlier search or setCurrencyCode() left there.
 */
#include "Import/Analyze/receipt-parser-currency.h"

#include "Cocoa/qk-regex.h"
#include "Platform/QebKit/qeb-assert.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace {
// The key has to be lower case because matches are lower-cased before the lookup; a key with
// capitals would be matched but not resolved.
struct CurrencyName
{
    const char16_t *key; // lower case
    const char16_t *code;
};
constexpr std::array currencyNames {
    CurrencyName {u"$", u"USD"},     CurrencyName {u"$a", u"AUD"},  CurrencyName {u"a$", u"AUD"},
    CurrencyName {u"au$", u"AUD"},   CurrencyName {u"aud", u"AUD"}, CurrencyName {u"chf", u"CHF"},
    CurrencyName {u"dm", u"DEM"},    CurrencyName {u"eur", u"EUR"}, CurrencyName {u"euro", u"EUR"},
    CurrencyName {u"euros", u"EUR"}, CurrencyName {u"gbp", u"GBP"}, CurrencyName {u"sfr", u"CHF"},
    CurrencyName {u"us$", u"USD"},   CurrencyName {u"usd", u"USD"}, CurrencyName {u"£", u"GBP"},
    CurrencyName {u"¥", u"JPY"},     CurrencyName {u"€", u"EUR"},
};

// Codes for which "$" means the default currency.
constexpr std::array<const char16_t *, 35> dollarCurrencies {
    u"ARS", u"AUD", u"BBD", u"BMD", u"BND", u"BRL", u"BSD", u"BZD", u"CAD", u"CLP", u"COP", u"CUC",
    u"CUP", u"DOP", u"FJD", u"GYD", u"HKD", u"JMD", u"KID", u"KYD", u"LRD", u"MXN", u"NAD", u"NIO",
    u"NZD", u"SBD", u"SGD", u"SRD", u"TTD", u"TVD", u"TWD", u"USD", u"UYU", u"XCD", u"ZWL",
};
// Codes for which "¥" means the default currency.
constexpr std::array<const char16_t *, 4> yenCurrencies {u"JPY", u"CNY", u"CNH", u"RMB"};

template<size_t N>
bool listContains(const std::array<const char16_t *, N> &list, const QString &code)
{
    // Wrapping the entry in a view compares the characters, not the pointers. The comparison is
    // case-sensitive, so "cad" is not in the dollar list.
    return std::any_of(list.begin(), list.end(),
                       [&](const char16_t *entry) { return code == QStringView(entry); });
}

const QHash<QString, QString> &staticCurrencyNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> result;
        for (const CurrencyName &name : currencyNames)
            result.insert(QString::fromUtf16(name.key), QString::fromUtf16(name.code));
        return result;
    }();
    return names;
}

// Keys longer than one character must stand free: no letter directly before or after them.
QString alternative(const QString &key)
{
    // Without escaping, "$" would be an end-of-text anchor and not the sign.
    const QString escaped = QKRegex::escapedPattern(key);
    // The one-character keys are all symbols, which may touch letters and digits.
    if (key.size() <= 1)
        return escaped;
    // Only letters are barred as neighbours: "12EUR" matches, "neuro" does not. In "$ab" the key
    // "$a" fails because of the b, and the plain "$" matches instead. The line breaks in the
    // pattern are needed, since each one ends a # comment that would otherwise swallow what
    // follows.
    return QStringLiteral("(\n(?<![[:alpha:]])  # Currency should stand free\n") + escaped
        + QStringLiteral("                # Here we get EUR, USD, etc.\n"
                         "(?![[:alpha:]])   # Currency should stand free\n)");
}

const QKRegex *staticCurrencyRegularExpression()
{
    static const std::optional<QKRegex> expression = []() -> std::optional<QKRegex> {
        // Longer keys first, so that "$a" is tried before "$" where both could match.
        std::vector<QString> keys;
        for (const CurrencyName &name : currencyNames)
            keys.push_back(QString::fromUtf16(name.key));
        // The stable sort keeps the table's order among keys of equal length, so the pattern is
        // the same on every run.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QStringList alternatives;
        for (const QString &key : keys)
            alternatives.append(alternative(key));
        QKRegex regex(u'(' + alternatives.join(u'|') + u')');
        // The outcome is kept for the whole process: after a failure the message is logged once,
        // and every later search gets null and finds nothing.
        if (!regex.regex()) {
            platform::logImportantAssertion("!!(staticCurrencyRegularExpression)");
            return std::nullopt;
        }
        return regex;
    }();
    // Points into the static object, so callers must not delete it.
    return expression ? &*expression : nullptr;
}
} // namespace

QList<QVariantMap> QKReceiptParserCurrency::findInText(
    const QString &text, bool, const std::optional<QString> &defaultCurrency, const Block &block)
{
    QList<QVariantMap> result;
    // Counted by code, not by spelling: "€", "eur" and "euros" all add to EUR.
    QHash<QString, int> counts;
    std::optional<QString> bestCode;
    int bestCount = 0;
    if (const QKRegex *expression = staticCurrencyRegularExpression()) {
        expression->enumerateMatchesInString(text, [&](const QKRegexMatch &match, bool &) {
            const QString found = match.stringValue().toLower();
            if (found.isEmpty())
                return;
            const QHash<QString, QString> &names = staticCurrencyNames();
            if (!names.contains(found))
                platform::logImportantAssertion("!!([staticCurrencyNames objectForKey:s])");
            std::optional<QString> code;
            // Applies to the bare signs only. With default CAD, "$" becomes CAD; with default EUR
            // it falls through to the table and becomes USD. "us$" is USD whatever the default.
            if (defaultCurrency
                && ((found == u"$" && listContains(dollarCurrencies, *defaultCurrency))
                    || (found == u"¥" && listContains(yenCurrencies, *defaultCurrency))))
                code = defaultCurrency;
            else if (const auto entry = names.constFind(found); entry != names.cend())
                code = *entry;
            if (code) {
                const int count = ++counts[*code];
                // Strictly greater, so a later code that merely draws level does not take over. In
                // the order EUR, USD, USD, EUR, the second USD sets the best count to 2 and the
                // last EUR leaves it there.
                if (count > bestCount) {
                    bestCount = count;
                    bestCode = code;
                }
            }
            if (block)
                block(text, match.range(), code);
            // An unresolved match still adds an entry, with a null value, so the list keeps one
            // entry per match.
            result.append({{QStringLiteral("currencyCode"),
                            code ? QVariant(*code) : QVariant::fromValue(nullptr)}});
        });
    }
    // Also reached when nothing matched or there is no expression; the stored code is then
    // cleared.
    m_currencyCode = bestCode;
    return result;
}
