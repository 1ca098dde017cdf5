/*
 * Tests the predicates that select documents by period or by tags, running them as fetches against
 * a real store. Each test saves a few documents named by uid and compares the uids that match, so
 * the dates can sit right at the edges of a period.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/period-predicates.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Documents by uid with a date (and optionally a payment date); the test asks which match.
class PeriodPredicates : public ::testing::Test
{
protected:
    void add(const QString &uid, const QVariant &date, const QVariant &paymentDate = {},
             const QVariant &tagsJson = {})
    {
        // The date is set in any case. The payment date and tags are left out when invalid, so
        // those attributes stay absent.
        QVariantMap values {{"date", date}};
        if (paymentDate.isValid())
            values.insert("paymentDate", paymentDate);
        if (tagsJson.isValid())
            values.insert("tagsJson", tagsJson);
        db.insert(QStringLiteral("DocumentSchema"), uid, values);
        vqSaveAndHandleError(*db.main());
    }
    QStringList matching(const platform::Predicate &predicate)
    {
        QStringList uids;
        for (const auto &record : vqFetch(*db.main(), QStringLiteral("DocumentSchema"), predicate))
            uids.append(record->value(u"uid").toString());
        // The fetch asks for no order, so sorting makes the lists comparable.
        uids.sort();
        return uids;
    }

    dbtest::LibraryDatabase db;
};

} // namespace

TEST_F(PeriodPredicates, MonthRunsRollOverAndExcludeTheirEnd)
{
    add("nov", local(2024, 11, 30, 23, 59));
    add("dec", local(2024, 12, 1));
    add("jan", local(2025, 1, 31, 23, 59));
    add("feb", local(2025, 2, 1));
    // Two months from December 2024 run from 1 December up to 1 February 2025, which is excluded:
    // "jan" at 23:59 on the 31st is in, "feb" at midnight is out.
    EXPECT_EQ(matching(vqPredicateWithYear(2024, 12, 2, false)), (QStringList {"dec", "jan"}));
    // A count of 0 gives the same result as one month.
    EXPECT_EQ(matching(vqPredicateWithYear(2024, 12, 0, false)), QStringList {"dec"});
    EXPECT_EQ(matching(vqPredicateWithYear(2024, 12, false)), QStringList {"dec"});
    EXPECT_EQ(matching(vqPredicateWithYear(2024, false)), (QStringList {"dec", "nov"}));
    EXPECT_EQ(matching(vqPredicateWithYear(2025, false)), (QStringList {"feb", "jan"}));
}

TEST_F(PeriodPredicates, StepPeriodsCountFromJanuary)
{
    add("mar", local(2024, 3, 31));
    add("apr", local(2024, 4, 1));
    add("may", local(2024, 5, 20));
    add("jul", local(2024, 7, 1));
    const QDateTime may15 = local(2024, 5, 15, 12);
    EXPECT_EQ(matching(vqPredicateForDate(may15, 1, false)), QStringList {"may"});
    // Periods are counted from January, not from the date given: 15 May with a step of 3 falls in
    // April to June, and with 6 in January to June.
    EXPECT_EQ(matching(vqPredicateForDate(may15, 3, false)), (QStringList {"apr", "may"}));
    EXPECT_EQ(matching(vqPredicateForDate(may15, 6, false)), (QStringList {"apr", "mar", "may"}));
    EXPECT_EQ(matching(vqPredicateForDate(may15, 12, false)).size(), 4);
}

TEST_F(PeriodPredicates, PaymentDateSwitchTestsThePaymentDate)
{
    add("paid", local(2023, 12, 20), local(2024, 1, 5));
    add("unpaid", local(2024, 1, 10));
    // "unpaid" has no payment date, so it can't match here although its own date lies in the
    // month.
    EXPECT_EQ(matching(vqPredicateWithYear(2024, 1, true)), QStringList {"paid"});
    EXPECT_EQ(matching(vqPredicateWithYear(2024, 1, false)), QStringList {"unpaid"});
}

TEST_F(PeriodPredicates, AnUnformableBoundaryMatchesNothingAndLogs)
{
    add("doc", local(2024, 1, 10));
    LogCapture log;
    // The calendar has no year 0 and the other date is invalid, so neither period has a start.
    // Each case logs one warning.
    EXPECT_TRUE(matching(vqPredicateWithYear(0, false)).isEmpty());
    EXPECT_TRUE(matching(vqPredicateForDate(QDateTime(), 3, false)).isEmpty());
    EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 2);
}

TEST_F(PeriodPredicates, TagConditions)
{
    const QDateTime day = local(2024, 1, 1);
    add("none", day);
    add("empty", day, {}, "{}");
    add("blank", day, {}, "{ }");
    add("set", day, {}, "{\"u1\":true}");
    add("unset", day, {}, "{\"u1\":false}");
    EXPECT_EQ(matching(vqTagContains("u1")), QStringList {"set"});
    // An absent text and exactly "{}" count as untagged. "{ }" with a space does not, and neither
    // does a uid stored as false.
    EXPECT_EQ(matching(vqNoTags()), (QStringList {"empty", "none"}));
    EXPECT_EQ(matching(vqOrPredicate(vqNoTags(), vqTagContains("u1"))),
              (QStringList {"empty", "none", "set"}));
    EXPECT_TRUE(matching(vqAndPredicate(vqNoTags(), vqTagContains("u1"))).isEmpty());
}
