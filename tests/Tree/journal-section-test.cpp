// The journal section of libraries with different financial years and period kinds. Month
// names are those of the pinned C locale.
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/period-predicates.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/localization.h"
#include "tree-test-support.h"

#include <gtest/gtest.h>

namespace {

using treetest::find;
using treetest::TreeLibrary;
using treetest::uids;

// Midday keeps a document well away from the midnight boundaries of the periods, so it cannot fall
// on an edge by accident.
QDateTime noon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

QDateTime midnight(int y, int m, int d)
{
    // startOfDay() gives the first moment that exists on that date, which matters in time zones
    // whose clock change skips midnight.
    return QDate(y, m, d).startOfDay();
}

std::shared_ptr<QKJournalTreeObject> journalNode(const QKTreeContent &roots, const QString &uid)
{
    // Null if there is no node with this uid or if it is not a journal node, so tests that expect
    // the node to exist assert it first where its absence is likely.
    return std::dynamic_pointer_cast<QKJournalTreeObject>(find(roots, uid));
}

QStringList titles(const QKTreeContent &nodes)
{
    QStringList result;
    for (const auto &node : nodes)
        result.append(node->title());
    return result;
}

// The end is the start of the following period, not the last day of this one: December 2024 is
// written as 1 December to 1 January 2025. With `paid` set, the range applies to the payment date.
platform::Predicate period(const QDateTime &start, const QDateTime &end, bool paid = false)
{
    return vqAndPredicate(vqActivePredicate(), vqBetween(start, end, paid));
}

TEST(JournalPeriods, CalendarYearsNewestFirstWithTwelveMonths)
{
    TreeLibrary library;
    library.document({{"date", noon(2023, 7, 1)}});
    library.document({{"date", noon(2024, 2, 1)}});
    const auto journal = find(library.build(), "journal");
    EXPECT_EQ(journal->title(), vqLocalized("Journal"));
    // The documents were added oldest first, so the order seen here comes from the tree and not
    // from insertion.
    EXPECT_EQ(uids(journal->children), (QStringList {"journal/2024", "journal/2023"}));
    const auto year = journal->children.front();
    EXPECT_EQ(year->title(), QStringLiteral("2024"));
    // Only February has a document, yet all twelve months are listed: a year with any document is
    // shown in full.
    ASSERT_EQ(year->children.size(), 12u);
    EXPECT_EQ(year->children.front()->uid(), QStringLiteral("journal/2024/1"));
    EXPECT_EQ(year->children.front()->title(), QStringLiteral("January"));
    EXPECT_EQ(year->children.back()->uid(), QStringLiteral("journal/2024/12"));
    EXPECT_EQ(year->children.back()->title(), QStringLiteral("December"));
    EXPECT_EQ(year->predicate, period(midnight(2024, 1, 1), midnight(2025, 1, 1)));
    const auto december = std::dynamic_pointer_cast<QKJournalTreeObject>(year->children.back());
    EXPECT_EQ(december->predicate, period(midnight(2024, 12, 1), midnight(2025, 1, 1)));
    EXPECT_EQ(december->predicatePreviousPeriod,
              period(midnight(2024, 11, 1), midnight(2024, 12, 1)));
    EXPECT_EQ(december->periodDays, 31);
    EXPECT_EQ(december->dashboardTitle(), QStringLiteral("December 2024"));
}

TEST(JournalPeriods, FinancialYearFromFirstApril)
{
    TreeLibrary library;
    library.settings({{"sFinancialYearMonth", 4}, {"sFinancialYearDay", 1}});
    // 15 March 2024 is before 1 April 2024, so it belongs to the year that began on 1 April 2023.
    // That is why the only node is journal/2023.
    library.document({{"date", noon(2024, 3, 15)}});
    const QKTreeContent roots = library.build();
    EXPECT_EQ(uids(find(roots, "journal")->children), QStringList {"journal/2023"});
    const auto year = journalNode(roots, "journal/2023");
    EXPECT_EQ(year->title(), QStringLiteral("2023 / 24"));
    EXPECT_EQ(year->periodStartDate, midnight(2023, 4, 1));
    // The year runs from 1 April 2023 to 1 April 2024 and so includes 29 February 2024, which
    // makes it 366 days.
    EXPECT_EQ(year->periodDays, 366);
    EXPECT_EQ(year->predicatePreviousPeriod, period(midnight(2022, 4, 1), midnight(2023, 4, 1)));
    // Month uids keep the calendar number. In an April year the children therefore run from 4
    // through 12 and then from 1 to 3.
    EXPECT_EQ(year->children.front()->uid(), QStringLiteral("journal/2023/4"));
    EXPECT_EQ(year->children.front()->title(), QStringLiteral("April"));
    const auto march = journalNode(roots, "journal/2023/3");
    ASSERT_TRUE(march);
    EXPECT_EQ(year->children.back(), march);
    // The title combines the month with the number of the financial year, although this March lies
    // in calendar year 2024, as the predicate below shows.
    EXPECT_EQ(march->dashboardTitle(), QStringLiteral("March 2023"));
    EXPECT_EQ(march->predicate, period(midnight(2024, 3, 1), midnight(2024, 4, 1)));
    // The period before April crosses back into the previous financial year.
    EXPECT_EQ(journalNode(roots, "journal/2023/4")->predicatePreviousPeriod,
              period(midnight(2023, 3, 1), midnight(2023, 4, 1)));
}

TEST(JournalPeriods, FinancialYearFromMidAprilStraddlesMonths)
{
    TreeLibrary library;
    library.settings({{"sFinancialYearMonth", 4}, {"sFinancialYearDay", 15}});
    library.document({{"date", noon(2024, 4, 14)}}); // still 2023's year
    const QKTreeContent roots = library.build();
    const auto year = journalNode(roots, "journal/2023");
    ASSERT_TRUE(year);
    // A period from 15 April to 15 May touches two months, so it is named after both.
    EXPECT_EQ(titles(year->children).mid(0, 3),
              (QStringList {"April / May", "May / June", "June / July"}));
    EXPECT_EQ(year->children.back()->title(), QStringLiteral("March / April"));
    EXPECT_EQ(year->children.front()->predicate,
              period(midnight(2023, 4, 15), midnight(2023, 5, 15)));
}

TEST(JournalPeriods, QuartersOfAnAprilYear)
{
    TreeLibrary library;
    // The start day is not set; the predicates below show that it then counts as the first of the
    // month.
    library.settings({{"sFinancialYearMonth", 4}, {"sJournalViewPerYear", 3}});
    library.document({{"date", noon(2024, 6, 30)}});
    const auto year = journalNode(library.build(), "journal/2024");
    ASSERT_TRUE(year);
    // Quarters are numbered by their place in the financial year, unlike months. Number 1 is April
    // to June here, and number 4 is January to March of 2025.
    EXPECT_EQ(
        uids(year->children),
        (QStringList {"journal/2024/1", "journal/2024/2", "journal/2024/3", "journal/2024/4"}));
    EXPECT_EQ(titles(year->children), vqPeriodNames().value(3));
    const auto first = std::dynamic_pointer_cast<QKJournalTreeObject>(year->children.front());
    EXPECT_EQ(first->predicate, period(midnight(2024, 4, 1), midnight(2024, 7, 1)));
    // April, May and June have 30 + 31 + 30 = 91 days.
    EXPECT_EQ(first->periodDays, 91);
    const auto last = std::dynamic_pointer_cast<QKJournalTreeObject>(year->children.back());
    EXPECT_EQ(last->predicate, period(midnight(2025, 1, 1), midnight(2025, 4, 1)));
}

TEST(JournalPeriods, TrimestersAndSemesters)
{
    for (const int kind : {4, 6}) {
        TreeLibrary library;
        library.settings({{"sJournalViewPerYear", kind}});
        library.document({{"date", noon(2024, 6, 30)}});
        const auto year = journalNode(library.build(), "journal/2024");
        EXPECT_EQ(titles(year->children), vqPeriodNames().value(kind)) << kind;
        // The setting is the length of a period in months, so the first one ends at month 1 +
        // kind: 1 May for 4 and 1 July for 6.
        EXPECT_EQ(year->children.front()->predicate,
                  period(midnight(2024, 1, 1), midnight(2024, 1 + kind, 1)));
    }
}

TEST(JournalPeriods, UnknownKindsAreMonths)
{
    // Neither 12 nor 53 has a meaning of its own, close as they are to real counts. Each of these
    // values must fall back to months, not leave the year without children.
    for (const int kind : {0, 2, 12, 53}) {
        TreeLibrary library;
        library.settings({{"sJournalViewPerYear", kind}});
        library.document({{"date", noon(2024, 6, 30)}});
        EXPECT_EQ(journalNode(library.build(), "journal/2024")->children.size(), 12u) << kind;
    }
}

// ISO 8601 weeks: 1 January 2024 is a Monday of week 1, 30 December 2024 the Monday of 2025's
// week 1, 1 January 2021 a Friday of 2020's week 53.
TEST(JournalPeriods, WeeksFromTheYearsFirstDay)
{
    TreeLibrary library;
    library.settings({{"sJournalViewPerYear", 52}});
    library.document({{"date", noon(2024, 12, 31)}});
    library.document({{"date", noon(2021, 1, 1)}});
    const QKTreeContent roots = library.build();
    const auto year = journalNode(roots, "journal/2024");
    ASSERT_TRUE(year);
    // 52 weeks cover 364 days, from 1 January to 29 December. The two days left in this leap year
    // need a 53rd node, which starts on 30 December.
    ASSERT_EQ(year->children.size(), 53u); // the last week runs into 2025
    const auto first = std::dynamic_pointer_cast<QKJournalTreeObject>(year->children.front());
    EXPECT_EQ(first->uid(), QStringLiteral("journal/2024/week_1"));
    EXPECT_EQ(first->title(), vqLocalizedFormat("o.journalWeek", {1}));
    EXPECT_EQ(first->periodStartDate, midnight(2024, 1, 1));
    EXPECT_EQ(first->periodDays, 7);
    EXPECT_EQ(first->predicate, period(midnight(2024, 1, 1), midnight(2024, 1, 8)));
    // The week before the first one is found by going back seven days, across the turn of the
    // year.
    EXPECT_EQ(first->predicatePreviousPeriod, period(midnight(2023, 12, 25), midnight(2024, 1, 1)));
    EXPECT_EQ(first->dashboardTitle(), first->title() + QStringLiteral(" 2024"));
    const auto last = std::dynamic_pointer_cast<QKJournalTreeObject>(year->children.back());
    EXPECT_EQ(last->periodStartDate, midnight(2024, 12, 30));
    EXPECT_EQ(last->title(), vqLocalizedFormat("o.journalWeek", {1}));
    EXPECT_NE(last->uid(), first->uid());
    // The last node is also titled week 1, because its ISO week belongs to 2025. Adding that year
    // to the uid keeps it apart from the first node, which would otherwise have the same uid.
    EXPECT_EQ(last->uid(), QStringLiteral("journal/2024/week_1_2025"));
    QSet<QString> unique;
    for (const auto &week : year->children)
        unique.insert(week->uid());
    EXPECT_EQ(unique.size(), qsizetype(year->children.size()));
    // The year starts with the ISO week its first day lies in, here number 53, and not with a week
    // 1.
    EXPECT_EQ(journalNode(roots, "journal/2021")->children.front()->uid(),
              QStringLiteral("journal/2021/week_53"));
}

TEST(JournalPeriods, PaymentDatesDecideWhenSignificant)
{
    TreeLibrary library;
    library.settings({{"sPaymentDateSignificant", true}});
    // Dated 2023 but paid in 2024: it must appear under 2024 only, so no journal/2023 is expected.
    library.document({{"date", noon(2023, 12, 20)}, {"paymentDate", noon(2024, 1, 5)}});
    library.document({{"date", noon(2022, 5, 5)}}); // unpaid: undated here
    // Unpaid as well, but busy. The predicate of the undated node excludes such documents, so it
    // is not what makes that node appear.
    library.document({{"date", noon(2022, 5, 6)}, {"busy", true}});
    const QKTreeContent roots = library.build();
    const auto journal = find(roots, "journal");
    EXPECT_EQ(journal->title(), vqLocalized("Journal (paid)"));
    EXPECT_EQ(uids(journal->children), (QStringList {"journal/2024", "journal/others"}));
    EXPECT_EQ(find(roots, "journal/2024/1")->predicate,
              period(midnight(2024, 1, 1), midnight(2024, 2, 1), true));
    EXPECT_EQ(
        find(roots, "journal/others")->predicate,
        vqAndPredicate(vqActivePredicate(),
                       platform::Predicate::fromFormat(u"paymentDate == nil AND busy == false")));
}

TEST(JournalPeriods, UndatedNodeOnlyWhileNeeded)
{
    TreeLibrary undatedOnly;
    undatedOnly.document();
    // A document without a date needs no year, so the undated node is the only child.
    EXPECT_EQ(uids(find(undatedOnly.build(), "journal")->children), QStringList {"journal/others"});

    TreeLibrary datedOnly;
    datedOnly.document({{"date", noon(2024, 1, 1)}});
    // This document and the next have no date either, but one is busy and the other archived.
    // Neither may bring up the undated node.
    datedOnly.document({{"busy", true}});
    datedOnly.document({{"archived", true}});
    EXPECT_EQ(uids(find(datedOnly.build(), "journal")->children), QStringList {"journal/2024"});

    // An active undated document in the same library is all it takes: the next build adds the node
    // after the years.
    datedOnly.document();
    EXPECT_EQ(uids(find(datedOnly.build(), "journal")->children),
              (QStringList {"journal/2024", "journal/others"}));
}

// A start day past the month's end counts as its last day: no year or period vanishes.
TEST(JournalPeriods, StartDayBeyondTheMonthsEnd)
{
    TreeLibrary library;
    library.settings({{"sFinancialYearMonth", 4}, {"sFinancialYearDay", 31}});
    // April has 30 days, so the start day 31 becomes 30 April. This document opens the 2024 year,
    // while the one of 29 April still belongs to 2023.
    library.document({{"date", noon(2024, 4, 30)}});
    library.document({{"date", noon(2024, 4, 29)}});
    const QKTreeContent roots = library.build();
    EXPECT_EQ(uids(find(roots, "journal")->children),
              (QStringList {"journal/2024", "journal/2023"}));
    const auto year = journalNode(roots, "journal/2024");
    EXPECT_EQ(year->periodStartDate, midnight(2024, 4, 30));
    ASSERT_EQ(year->children.size(), 12u);
    // The configured day is applied to each month anew: the period starts on 30 April but ends on
    // 31 May, as May does have a 31st.
    EXPECT_EQ(year->children.front()->predicate,
              period(midnight(2024, 4, 30), midnight(2024, 5, 31)));
    // February ends early as well; the periods still join up.
    EXPECT_EQ(find(roots, "journal/2024/1")->predicate,
              period(midnight(2025, 1, 31), midnight(2025, 2, 28)));
    // Starts on 28 February, exactly where the January period ended, and goes back to the 31st in
    // March. The shortened day does not carry over into later periods.
    EXPECT_EQ(find(roots, "journal/2024/2")->predicate,
              period(midnight(2025, 2, 28), midnight(2025, 3, 31)));
}

} // namespace
