/*
 * Checks the SQL text and bound values that sqlForPredicate makes from a predicate format, and the
 * error codes for predicates it turns down. The tests parse formats and hand them to the
 * translator with the resolver of one shared fixture, which decides which keys are known. Where
 * the text alone proves too little, the fixture also runs the predicate against its tables and the
 * matching ids are compared.
 */
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-sql.h"
#include "Platform/Store/predicate.h"
#include "store-fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::Predicate;
using platform::PredicateError;
using platform::SqlFragment;
using Code = PredicateError::Code;

class PredicateSql : public testing::Test
{
protected:
    SqlFragment translate(const char *format, const QVariantList &arguments = {}) const
    {
        return platform::sqlForPredicate(
            Predicate::fromFormat(QString::fromUtf8(format), arguments), fixture.resolver());
    }
    // Parsing happens inside translate, so an error from fromFormat is caught here as well as one
    // from the translation. If nothing is thrown, ADD_FAILURE marks the test failed, and the code
    // returned after it only gives the caller a value.
    Code refusal(const char *format, const QVariantList &arguments = {}) const
    {
        try {
            translate(format, arguments);
        } catch (const PredicateError &error) {
            return error.code();
        }
        ADD_FAILURE() << format << " was translated";
        return Code::unexpectedToken;
    }

    storetest::StoreFixture fixture;
};

// The forms that carry the NULL rule and the folding, as the store's SQL shows them.
TEST_F(PredicateSql, NullRuleAndFoldingInTheSqlText)
{
    const SqlFragment notDeleted = translate("deleted_ <> TRUE");
    // In SQL NULL <> 1 is NULL, not true, so without the IS NULL branch a row with no value would
    // drop out of the result.
    EXPECT_EQ(notDeleted.sql, R"(("deleted_" IS NULL OR "deleted_" <> ?))");
    EXPECT_EQ(notDeleted.bindings, QVariantList {qint64(1)});
    EXPECT_EQ(translate("title == nil").sql, R"("title" IS NULL)");
    EXPECT_EQ(translate("title != nil").sql, R"("title" IS NOT NULL)");
    // A scalar column holds no NULL; its comparison stays a plain one.
    EXPECT_EQ(translate("confirmed != TRUE").sql, R"(("confirmed" <> ?))");

    const SqlFragment contains = translate("title CONTAINS[cd] %@", {"MÜL"});
    EXPECT_EQ(contains.sql, R"((instr(folvara_fold("title", 3), ?) > 0))");
    EXPECT_EQ(contains.bindings, QVariantList {"mul"});
    // With LIKE, % and _ would act as wildcards: a%_ would match "abc", which does not begin with
    // that text.
    EXPECT_FALSE(translate("title BEGINSWITH %@", {"a%_"}).sql.contains(QStringLiteral("LIKE")));
    // IFNULL turns the NULL of a missing title into 0, so NOT gives 1 and the row is kept.
    EXPECT_EQ(translate("NOT title == 'x'").sql, R"(NOT IFNULL(("title" = ?), 0))");
    EXPECT_TRUE(translate("gross > 1").sql.contains(QStringLiteral("COLLATE folvara_decimal")));
}

TEST_F(PredicateSql, ValuesAreBoundAndKeysComeOnlyFromTheModel)
{
    const QString attack = QStringLiteral("x'); DROP TABLE t; --");
    const int tables = fixture.tableCount();
    const SqlFragment where = translate("title == %@ OR title CONTAINS[cd] %@", {attack, attack});
    EXPECT_FALSE(where.sql.contains(QStringLiteral("DROP")));
    EXPECT_TRUE(where.bindings.contains(attack));
    EXPECT_EQ(fixture.idsInSql(Predicate::fromFormat(
                  QStringLiteral("title == %@ OR title CONTAINS[cd] %@"), {attack, attack})),
              QList<int> {});
    EXPECT_EQ(fixture.tableCount(), tables);

    // %K takes key path text only, and only keys the model knows reach the SQL.
    EXPECT_EQ(refusal("%K == 1", {"nope"}), Code::unknownKeyPath);
    EXPECT_EQ(refusal("title == nope"), Code::unknownKeyPath);
    EXPECT_EQ(refusal("nope == nope"), Code::unknownKeyPath);
    EXPECT_EQ(refusal("vqContact.title BEGINSWITH[cd] 'a'"), Code::unknownKeyPath);
    EXPECT_THROW(Predicate::fromFormat(QStringLiteral("%K == 1"), {"title\" OR 1=1 --"}),
                 PredicateError);
    EXPECT_EQ(translate("%K == 'a'", {"title"}).sql, R"(("title" = ?))");
}

TEST_F(PredicateSql, FormsWithoutSqlAreRefused)
{
    EXPECT_EQ(refusal("SELF == 'a'"), Code::unsupportedInSql);
    EXPECT_EQ(refusal("title == $value"), Code::unsupportedInSql);
    EXPECT_EQ(refusal("gross BETWEEN amount"), Code::unsupportedInSql);
}

TEST_F(PredicateSql, LongInListStaysOneInExpression)
{
    QVariantList uids;
    for (int i = 0; i < 5000; ++i)
        uids.append(QStringLiteral("uid%1").arg(i));
    uids.append(QStringLiteral("EUR"));
    // The QVariant wrapper keeps the list as one argument for the single %@. No OR in the SQL
    // means the 5001 values did not become a chain of comparisons.
    const Predicate predicate
        = Predicate::fromFormat(QStringLiteral("currencyCode IN %@"), {QVariant(uids)});
    EXPECT_EQ(
        platform::sqlForPredicate(predicate, fixture.resolver()).sql.count(QStringLiteral(" OR ")),
        0);
    EXPECT_EQ(fixture.idsInSql(predicate), (QList<int> {1, 3}));
}

} // namespace
