/*
 * Checks the column list of reports and exports in three steps: the defaults built from a currency
 * and tax rates, the merge of a saved list into them, and the dictionary form in which columns are
 * stored. The merge takes its order from the saved entries and its layout from the defaults, so
 * the tests compare ids, sizes and single fields. Small helpers look columns up by id and build
 * saved entries.
 */
#include "Export/column-config.h"
#include "support/decimal-literal.h"

#include <gtest/gtest.h>

using testsupport::dec;

namespace {

QStringList idsOf(const QList<ColumnConfig> &columns)
{
    QStringList ids;
    for (const ColumnConfig &column : columns)
        ids.append(column.id);
    return ids;
}

// Returns a reference into the given list, valid only as long as that list. An unknown id records
// a failure and yields a static empty column, so the test goes on without a dangling reference.
const ColumnConfig &columnWithId(const QList<ColumnConfig> &columns, const QString &id)
{
    static const ColumnConfig none;
    for (const ColumnConfig &column : columns) {
        if (column.id == id)
            return column;
    }
    ADD_FAILURE() << "no column " << id.toStdString();
    return none;
}

QVariantMap saved(const QString &id, const QString &title, bool hidden)
{
    return {{"id", id}, {"title", title}, {"hidden", hidden}};
}

} // namespace

TEST(ColumnConfig, DefaultsAreNineteenColumnsThenOnePerRateWithTheCurrencyInTheTitles)
{
    const QList<ColumnConfig> columns = defaultColumns("EUR", {dec("19"), dec("7.7")});
    // Nineteen fixed columns plus the rates 19 and 7.7. The rate columns follow at index 19 and
    // 20, with the rate's text in id and title.
    ASSERT_EQ(columns.size(), 21);
    EXPECT_EQ(columns.first().id, "id");
    EXPECT_EQ(columns.at(18).id, "credit");
    EXPECT_EQ(columns.at(19).id, "tax19");
    EXPECT_EQ(columns.at(20).id, "tax7.7");
    EXPECT_EQ(columns.at(20).title, "Tax 7.7%");
    EXPECT_EQ(columnWithId(columns, "taxNorm").title, "Tax in EUR");
    EXPECT_EQ(columnWithId(columns, "netNorm").title, "Net in EUR");
    EXPECT_EQ(columnWithId(columns, "amount").title, "Amount in EUR");

    // A rate column is shown, fixed, right-aligned and summed; "note" alone is wrapped.
    const ColumnConfig &rate = columns.at(19);
    EXPECT_FALSE(rate.hidden);
    EXPECT_TRUE(rate.fixed);
    EXPECT_EQ(rate.align, 2);
    EXPECT_EQ(rate.sum, true);
    EXPECT_EQ(columnWithId(columns, "note").wrapped, true);
    EXPECT_EQ(columnWithId(columns, "provider").col, 3);
    EXPECT_FALSE(columnWithId(columns, "date").col.has_value());
    // Without rates only the fixed columns remain.
    EXPECT_EQ(defaultColumns("EUR", {}).size(), 19);
}

TEST(ColumnConfig, MergeKeepsTheSavedOrderTitlesAndVisibilityWithTheDefaultsLayout)
{
    const QList<ColumnConfig> defaults = defaultColumns("EUR", {dec("19"), dec("7")});
    struct Case
    {
        const char *name;
        // Tells a list that was never saved from one saved empty; both lead to the plain defaults.
        std::optional<QVariantList> saved;
        QStringList firstIds; // the start of the result
        int size;
    };
    // Saved entries come first in their own order, then the remaining defaults in theirs: with
    // amount and date saved, id, reference and paid follow. In the last case tax16 matches no
    // default, "junk" is no map and the date entry lacks a title, so only tax7 moves to the front.
    // The size stays 21 because a default that is not saved is added and an unknown entry is
    // dropped.
    const Case cases[] = {
        {"no saved list", std::nullopt, {"id", "reference", "date"}, 21},
        {"an empty saved list", QVariantList {}, {"id", "reference", "date"}, 21},
        {"saved in another order",
         QVariantList {saved("amount", "Sum", true), saved("date", "When", false)},
         {"amount", "date", "id", "reference", "paid"},
         21},
        {"a removed rate is dropped, entries that are no columns too",
         QVariantList {saved("tax16", "Tax 16%", false), QStringLiteral("junk"),
                       QVariantMap {{"id", "date"}}, saved("tax7", "Reduced", false)},
         {"tax7", "id"},
         21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ColumnConfig> merged = mergeSavedColumns(defaults, c.saved);
        EXPECT_EQ(idsOf(merged).mid(0, c.firstIds.size()), c.firstIds);
        EXPECT_EQ(merged.size(), c.size);
    }

    // A saved entry takes id, title and hidden from the saved list and the rest from the
    // defaults, whatever the saved list says of them; a new rate comes last.
    const QList<ColumnConfig> merged = mergeSavedColumns(
        defaultColumns("EUR", {dec("19"), dec("7"), dec("5")}),
        QVariantList {QVariantMap {{"id", "amount"},
                                   {"title", "Sum"},
                                   {"hidden", true},
                                   {"fixed", false},
                                   {"sum", false},
                                   {"col", 9}},
                      saved("tax19", "Full", false), saved("tax7", "Reduced", false)});
    const ColumnConfig &amount = merged.first();
    EXPECT_EQ(amount.title, "Sum");
    EXPECT_TRUE(amount.hidden);
    EXPECT_TRUE(amount.fixed);
    EXPECT_EQ(amount.sum, true);
    // The saved 9 is ignored, as the default for this column has no such value.
    EXPECT_FALSE(amount.col.has_value());
    EXPECT_EQ(amount.align, 2);
    EXPECT_EQ(merged.last().id, "tax5");
}

TEST(ColumnConfig, TheDictionaryFormRoundTripsAndReadsLeniently)
{
    // fromDictionary returns an optional, so a column that failed to read back would compare
    // unequal here too.
    for (const ColumnConfig &column : defaultColumns("USD", {dec("8.25")}))
        EXPECT_EQ(ColumnConfig::fromDictionary(column.dictionary()), column);

    // Optional fields are written only when present.
    const QVariantMap plain = columnWithId(defaultColumns("USD", {}), "id").dictionary();
    // QVariantMap keeps its keys sorted, hence the alphabetical list.
    EXPECT_EQ(plain.keys(), (QStringList {"fixed", "hidden", "id", "title"}));

    // JSON read back: numbers as doubles; mistyped Booleans read as false or absent.
    const auto read = ColumnConfig::fromDictionary(QVariantMap {
        {"id", "x"}, {"title", "X"}, {"hidden", "yes"}, {"col", 2.0}, {"align", 1.5}, {"sum", 1}});
    // 2.0 is a whole number and becomes 2, while 1.5 is not and leaves align absent. The text
    // "yes" and the number 1 are not Booleans: hidden falls back to false, sum stays absent.
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->hidden);
    EXPECT_EQ(read->col, 2);
    EXPECT_FALSE(read->align.has_value());
    EXPECT_FALSE(read->sum.has_value());
    // An entry needs both id and title as texts; without a title, or with a number as id, nothing
    // is returned.
    EXPECT_FALSE(ColumnConfig::fromDictionary(QVariantMap {{"id", "x"}}));
    EXPECT_FALSE(ColumnConfig::fromDictionary(QVariantMap {{"id", 1}, {"title", "X"}}));
}
