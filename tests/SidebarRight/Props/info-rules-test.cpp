/*
 * Tests panel logic that needs no library: completing text in a combo box, stepping and picking
 * dates, and choosing a field's highlight colour. QKComboCompletion keeps state between calls: the
 * titles are set first, and completedString stores the typed text as the partial text that
 * offeredTitles filters by. The date and colour functions work from their arguments, apart from
 * today's date, which stands in when no date is set.
 */
#include "SidebarRight/Props/combo-completion.h"
#include "SidebarRight/Props/info-date-rules.h"
#include "SidebarRight/Props/value-highlight-rule.h"

#include <gtest/gtest.h>

namespace {

TEST(ComboCompletion, TypedPrefixKeepsItsLettersAndTheRestComesFromTheTitle)
{
    QKComboCompletion completion;
    completion.setTitles(
        {QStringLiteral("ACME"), QStringLiteral("Meyer AG"), QStringLiteral("Müller GmbH")});
    // Meyer AG and Müller GmbH both begin with m, and the one earlier in the list is taken. The
    // result is the typed letters plus the title's tail, so the small m stays.
    EXPECT_EQ(completion.completedString(QStringLiteral("m")), QStringLiteral("meyer AG"));
    EXPECT_EQ(completion.completedString(QStringLiteral("mü")), QStringLiteral("müller GmbH"));
    // Typed on: the partial text grows by what was typed beyond it.
    EXPECT_EQ(completion.partialString(), QStringLiteral("mü"));
    // Case is ignored for the match but kept in the result: müL plus ler GmbH.
    EXPECT_EQ(completion.completedString(QStringLiteral("müL")), QStringLiteral("müLler GmbH"));
    EXPECT_EQ(completion.offeredTitles(), QStringList {QStringLiteral("Müller GmbH")});
}

TEST(ComboCompletion, MatchesIgnoreCaseAndDiacriticsLikeTheStore)
{
    QKComboCompletion completion;
    completion.setTitles(
        {QStringLiteral("Müller GmbH"), QStringLiteral("Straße AG"), QStringLiteral("Café Roma")});
    const struct
    {
        const char *typed;
        std::optional<QString> completed;
    } cases[] = {
        {"MÜ", QStringLiteral("MÜller GmbH")},
        {"caf", QStringLiteral("café Roma")},
        // Matched by folding, but the title does not begin with these letters: nothing is
        // filled in that would change what was typed.
        {"mul", std::nullopt},
        {"cafe", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto &test : cases) {
        // The object remembers the partial text of the previous call, so it is cleared to keep the
        // cases independent.
        completion.setPartialString(std::nullopt);
        EXPECT_EQ(completion.completedString(QString::fromUtf8(test.typed)), test.completed)
            << test.typed;
    }
    // The list still finds the folded matches.
    completion.setPartialString(QStringLiteral("mul"));
    EXPECT_EQ(completion.offeredTitles(), QStringList {QStringLiteral("Müller GmbH")});
    // Whole titles are compared after folding, with ß as ss and case dropped, so strasse ag equals
    // the title at index 1. Straße alone is merely the start of that title and gives -1.
    EXPECT_EQ(completion.indexOfFoldedEqual(QStringLiteral("strasse ag")), 1);
    EXPECT_EQ(completion.indexOfFoldedEqual(QStringLiteral("Straße")), -1);
}

TEST(ComboCompletion, UnmatchedTextFiltersTheListByContainedText)
{
    QKComboCompletion completion;
    completion.setTitles(
        {QStringLiteral("ACME"), QStringLiteral("Müller GmbH"), QStringLiteral("Keller & Sohn")});
    // No title begins with ll, so nothing is completed. The text is kept all the same and filters
    // by containment: Müller and Keller have it, ACME does not.
    EXPECT_EQ(completion.completedString(QStringLiteral("ll")), std::nullopt);
    EXPECT_EQ(completion.partialString(), QStringLiteral("ll"));
    EXPECT_EQ(completion.offeredTitles(),
              QStringList({QStringLiteral("Müller GmbH"), QStringLiteral("Keller & Sohn")}));
    // Empty text filters nothing out, so all three titles are back.
    completion.setPartialString(QString());
    EXPECT_EQ(completion.offeredTitles().size(), 3);
}

TEST(InfoDateRules, StepsAreCalendarArithmeticWithoutWrapping)
{
    // Each row moves a single unit. If the target month lacks the day, its last day is used: 31
    // January 2024 plus a month is 29 February, and 29 February 2024 minus a year is 28 February
    // 2023. A month's end does not stick, though: 28 February 2023 plus a year stays on the 28th.
    const struct
    {
        QDate from;
        int days, months, years;
        QDate expected;
    } cases[] = {
        {{2024, 1, 31}, 1, 0, 0, {2024, 2, 1}},   {{2024, 2, 29}, 0, 0, -1, {2023, 2, 28}},
        {{2024, 1, 31}, 0, 1, 0, {2024, 2, 29}},  {{2024, 3, 31}, 0, -1, 0, {2024, 2, 29}},
        {{2024, 1, 1}, -1, 0, 0, {2023, 12, 31}}, {{2023, 2, 28}, 0, 0, 1, {2024, 2, 28}},
    };
    for (const auto &test : cases) {
        const QDateTime stepped
            = vqDateStepped(QDateTime(test.from, QTime(10, 0)), test.days, test.months, test.years);
        EXPECT_EQ(stepped.date(), test.expected) << test.from.toString().toStdString();
        EXPECT_EQ(stepped.time(), QTime(10, 0)); // the time of day stays
    }
}

TEST(InfoDateRules, PickingTheSameDayWritesNothing)
{
    // Well into the day, so that comparing full times instead of days would be noticed.
    const QDateTime may3 = QDate(2024, 5, 3).startOfDay().addSecs(3600 * 15);
    // Both times fall on 3 May, so there is nothing to write. A different day is written as its
    // start, which drops the hour that came with the pick.
    EXPECT_EQ(vqDatePickToWrite(QDate(2024, 5, 3).startOfDay().addSecs(60), may3), std::nullopt);
    EXPECT_EQ(vqDatePickToWrite(QDate(2024, 5, 4).startOfDay().addSecs(3600), may3),
              QDate(2024, 5, 4).startOfDay());
    // Without a date the popover starts at today: today is no change, any other day is.
    EXPECT_EQ(vqDatePickToWrite(QDateTime::currentDateTime(), std::nullopt), std::nullopt);
    EXPECT_EQ(vqDatePickToWrite(QDateTime::currentDateTime().addDays(-2), std::nullopt),
              QDate::currentDate().addDays(-2).startOfDay());
}

TEST(ValueHighlightRule, EachFieldKindFollowsItsRule)
{
    const QColor red(Qt::red), white(Qt::white);
    const QColor none; // clears the background
    using Rule = ValueHighlightRule;
    // keepWithoutDefault tries the field's own colour, then the default, and otherwise leaves the
    // background; the text "white" does not count as a colour. clearWithoutValue picks one key by
    // the name, color for this field and defaultColor for another, and does not fall back: gross
    // without a color clears even though a default is given.
    const struct
    {
        Rule rule;
        const char *field;
        QVariantMap userInfo;
        // An empty optional and an invalid QColor are different results: the first leaves the
        // background, the second clears it.
        std::optional<QColor> expected; // nothing: the background stays
    } cases[] = {
        // Date and title: their own colour, else the default; no usable default keeps it.
        {Rule::keepWithoutDefault,
         "date",
         {{"name", "date"}, {"color", red}, {"defaultColor", white}},
         red},
        {Rule::keepWithoutDefault,
         "ident",
         {{"name", "date"}, {"color", red}, {"defaultColor", white}},
         white},
        {Rule::keepWithoutDefault, "date", {{"name", "date"}, {"defaultColor", white}}, white},
        {Rule::keepWithoutDefault, "date", {{"name", "gross"}, {"color", red}}, std::nullopt},
        {Rule::keepWithoutDefault,
         "date",
         {{"name", "x"}, {"defaultColor", "white"}},
         std::nullopt},
        // Gross: the key is chosen first, a missing value clears.
        {Rule::clearWithoutValue,
         "gross",
         {{"name", "gross"}, {"color", red}, {"defaultColor", white}},
         red},
        {Rule::clearWithoutValue,
         "gross",
         {{"name", "date"}, {"color", red}, {"defaultColor", white}},
         white},
        {Rule::clearWithoutValue, "gross", {{"name", "gross"}, {"defaultColor", white}}, none},
        {Rule::clearWithoutValue, "gross", {{"name", "date"}, {"color", red}}, none},
        // No user info changes nothing.
        {Rule::keepWithoutDefault, "date", {}, std::nullopt},
        {Rule::clearWithoutValue, "gross", {}, std::nullopt},
    };
    // Goes into the failure message, since several rows share the same field and rule.
    int row = 0;
    for (const auto &test : cases) {
        EXPECT_EQ(vqValueHighlightColor(test.userInfo, QString::fromLatin1(test.field), test.rule),
                  test.expected)
            << "row " << row;
        ++row;
    }
}

} // namespace
