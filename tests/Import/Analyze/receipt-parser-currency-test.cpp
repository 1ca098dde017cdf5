/*
 * Checks how currency symbols, codes and words are found in text and which one the parser settles
 * on. findInText returns the hits in text order and leaves its choice in the parser, where
 * currencyCode() reads it afterwards, so the call order matters. An optional callback gets each
 * hit with its range.
 */
#include "Import/Analyze/receipt-parser-currency.h"
#include "Javascript/qt-printers.h"

#include <gtest/gtest.h>

namespace {
QStringList codes(const QList<QVariantMap> &found)
{
    QStringList result;
    for (const QVariantMap &entry : found) {
        const QVariant code = entry.value(QStringLiteral("currencyCode"));
        // A null code gets a visible marker, so that it cannot be mistaken for an empty string in
        // the comparison.
        result.append(code.typeId() == QMetaType::Nullptr ? QStringLiteral("<null>")
                                                          : code.toString());
    }
    return result;
}
} // namespace

TEST(ReceiptParserCurrencyTest, FindsSymbolsAndWords)
{
    const struct
    {
        const char *text;
        // Decides signs that several currencies share: "$" becomes CAD if that is the default, but
        // USD if the default is EUR or missing. "¥" likewise gives CNY or JPY.
        std::optional<QString> defaultCurrency;
        QStringList found;
        // The code found most often, and on a tie the one found first: "5 USD, 3 EUR" gives USD,
        // while a second EUR makes it EUR. The amounts play no part.
        std::optional<QString> best;
    } cases[] = {
        {"Total 12,50 EUR", std::nullopt, {"EUR"}, QStringLiteral("EUR")},
        {"12.50 $", QStringLiteral("CAD"), {"CAD"}, QStringLiteral("CAD")},
        {"12.50 $", QStringLiteral("EUR"), {"USD"}, QStringLiteral("USD")},
        {"12.50 $", std::nullopt, {"USD"}, QStringLiteral("USD")},
        {"¥ 500", QStringLiteral("CNY"), {"CNY"}, QStringLiteral("CNY")},
        {"¥ 500", QStringLiteral("USD"), {"JPY"}, QStringLiteral("JPY")},
        {"EURO and Euros", std::nullopt, {"EUR", "EUR"}, QStringLiteral("EUR")},
        {"europe", std::nullopt, {}, std::nullopt},
        {"XEUR 5", std::nullopt, {}, std::nullopt},
        {"5€, EUR5", std::nullopt, {"EUR", "EUR"}, QStringLiteral("EUR")},
        {"10 EUR, 5 USD, 3 EUR", std::nullopt, {"EUR", "USD", "EUR"}, QStringLiteral("EUR")},
        {"5 USD, 3 EUR", std::nullopt, {"USD", "EUR"}, QStringLiteral("USD")},
        {"DM 100", std::nullopt, {"DEM"}, QStringLiteral("DEM")},
        {"US$ 5, AU$ 6, A$ 7, sFr 8, £ 9, gbp",
         std::nullopt,
         {"USD", "AUD", "AUD", "CHF", "GBP", "GBP"},
         QStringLiteral("AUD")},
        // Longer keys are tried first: a free-standing "$a" is the Australian dollar.
        {"$a 100 and $amount", QStringLiteral("CAD"), {"AUD", "CAD"}, QStringLiteral("AUD")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QKReceiptParserCurrency parser;
        // A leftover from an earlier search must not survive, even when nothing is found: "europe"
        // has to reset it to no value.
        parser.setCurrencyCode(QStringLiteral("stale"));
        EXPECT_EQ(codes(parser.findInText(QString::fromUtf8(c.text), false, c.defaultCurrency)),
                  c.found);
        EXPECT_EQ(parser.currencyCode(), c.best);
    }
}

TEST(ReceiptParserCurrencyTest, CallbackSeesEachOccurrenceWithItsRange)
{
    const QString text = QStringLiteral("Summe 12,50 € (EUR)");
    QList<platform::TextRange> ranges;
    QStringList found;
    QKReceiptParserCurrency parser;
    parser.findInText(text, true, std::nullopt,
                      [&](const QString &searched, platform::TextRange range,
                          const std::optional<QString> &code) {
                          EXPECT_EQ(searched, text);
                          ranges.append(range);
                          found.append(code.value_or(QString()));
                      });
    // Ranges count UTF-16 units, so "€" at 12 has length 1 although it takes three bytes in UTF-8.
    // The brackets around EUR are not part of the hit.
    EXPECT_EQ(ranges, QList<platform::TextRange>({{12, 1}, {15, 3}}));
    EXPECT_EQ(found, QStringList({"EUR", "EUR"}));
}
