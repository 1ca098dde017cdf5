// One table of predicates, each run in memory over the fixture's records and as SQL over its
// table: both must find exactly the expected rows.
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate.h"
#include "store-fixture.h"
#include "support/decimal-literal.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::Decimal;
using platform::Predicate;

using testsupport::decimalValue;

// No zone is given, so QDateTime takes the value as local time. The defaults give midnight, which
// lets a month be written as a half-open range: from local(2024, 3, 1) up to but not including
// local(2024, 4, 1) still holds row 2, dated 31 March 23:59:59.999.
QVariant local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

struct Case
{
    const char *format;
    // The placeholders take these from left to right, keys and values alike: "%K >= %@ AND %K <
    // %@" needs key, date, key, date. The count has to match, as a missing or leftover argument is
    // an error.
    QVariantList arguments;
    // Compared as a QList, so order and repeats count and the ids stand in ascending order. A nil
    // column satisfies != and a negated == against a value, but not <, > or == against one: rows 2
    // and 7 have no deleted_, and deleted_ <> TRUE finds them.
    QList<int> expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Case. Without it a failed case would show the raw bytes of the struct instead of the format.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.format;
}

const QList<int> all {1, 2, 3, 4, 5, 6, 7, 8};
// Row 5 is left out because its title is nil, and nil does not begin with, end with or contain
// even the empty text. The list also serves gross < infinity, because row 5 has no gross either.
const QList<int> withTitle {1, 2, 3, 4, 6, 7, 8};

// Rows 1 to 3 differ only in case and accent, which tells the folding options apart: title ==[cd]
// 'muller' finds 1, 2 and 3, [c] with 'müller' finds 1 and 2, [d] with 'Muller' finds 1. The last
// entry pins the precedence: the title gives 1, 2, 3, the negated flag removes 1, and gross < 0
// adds 6, so the answer is 2, 3, 6. Were || to bind tighter than &&, row 6 would be missing.
const Case cases[] = {
    // The NULL rule and the flags.
    {"deleted_ <> TRUE", {}, {1, 2, 4, 5, 6, 7, 8}},
    {"deleted_ != TRUE", {}, {1, 2, 4, 5, 6, 7, 8}},
    {"(deleted_ <> TRUE AND archived <> TRUE)", {}, {1, 2, 5, 6, 7, 8}},
    {"(deleted_ <> TRUE AND archived == TRUE)", {}, {4}},
    {"deleted_ == nil", {}, {2, 7}},
    {"deleted_ != nil", {}, {1, 3, 4, 5, 6, 8}},
    {"NOT deleted_ == TRUE", {}, {1, 2, 4, 5, 6, 7, 8}},
    {"NOT (deleted_ == TRUE OR archived == TRUE)", {}, {1, 2, 5, 6, 7, 8}},
    {"NOT (title CONTAINS[cd] 'ull' OR currencyCode == 'EUR')", {}, {4, 5, 6, 7, 8}},
    {"statusCode <> 333", {}, {2, 3, 4, 5, 6, 8}},
    {"statusCode < 400", {}, {1, 3, 7}},
    {"currencyCode ==[c] nil", {}, {4, 7, 8}},
    // Scalars never hold NULL.
    {"confirmed == TRUE", {}, {1, 4}},
    {"confirmed == false", {}, {2, 3, 5, 6, 7, 8}},
    {"confirmed <> YES", {}, {2, 3, 5, 6, 7, 8}},
    {"confirmed == nil", {}, {}},
    {"dueDays > 10", {}, {1, 3}},
    {"dueDays == 0", {}, {2, 5, 6, 8}},
    {"sImportDateRecent > 0.3", {}, {3, 6}},
    // Text equality with and without folding.
    {"title ==[cd] %@", {"muller"}, {1, 2, 3}},
    {"title ==[c] %@", {"müller"}, {1, 2}},
    {"title ==[d] %@", {"Muller"}, {1}},
    {"title == %@", {"Müller"}, {1}},
    {"title ==[c] 'STRASSE'", {}, {6}},
    {"%K ==[cd] %@", {"title", "MULLER"}, {1, 2, 3}},
    {"title < 'M'", {}, {7, 8}},
    {"title <[c] 'n'", {}, {1, 2, 3, 4, 7, 8}},
    // Substrings.
    {"title CONTAINS[cd] %@", {"ULL"}, {1, 2, 3}},
    {"title CONTAINS %@", {"ll"}, {1, 3, 4}},
    {"title BEGINSWITH[cd] 'mu'", {}, {1, 2, 3, 4}},
    {"title ENDSWITH 'ller'", {}, {1, 3, 4}},
    {"title ENDSWITH[c] 'LER'", {}, {1, 2, 3, 4}},
    {"title BEGINSWITH ''", {}, withTitle},
    {"title ENDSWITH ''", {}, withTitle},
    {"title CONTAINS ''", {}, withTitle},
    {"tagsJson CONTAINS %@", {R"("t1":true)"}, {1}},
    {"tagsJson == nil OR tagsJson == %@", {"{}"}, {2, 3, 4, 5, 7}},
    {"name BEGINSWITH 'Invoice' AND NOT name ENDSWITH '002'", {}, {1}},
    {"title CONTAINS[cd] %@", {"x'); DROP TABLE t; --"}, {}},
    // Patterns.
    {"title LIKE 'M*ller'", {}, {1, 4}},
    {"title LIKE[c] 'm?ller'", {}, {1, 2, 3}},
    {"title LIKE[cd] 'cafe [*'", {}, {7}},
    {"title LIKE '*'", {}, withTitle},
    {"title MATCHES 'M.ller'", {}, {1}},
    {"title MATCHES[c] 'm.ller'", {}, {1, 2, 3}},
    {"title MATCHES[cd] 'mu.?ller'", {}, {1, 2, 3, 4}},
    // IN and BETWEEN.
    {"currencyCode IN %@", {QStringList {"EUR", "USD"}}, {1, 2, 3}},
    {"currencyCode IN[c] %@", {QVariantList {"eur"}}, {1, 3, 6}},
    {"currencyCode IN %@", {QVariantList {}}, {}},
    {"statusCode IN {333, 1}", {}, {1, 7}},
    {"title IN %@", {QVariantList {"Müller", QVariant()}}, {1, 5}},
    {"title IN 'The Müller family'", {}, {1, 8}},
    {"gross IN {10.5, 100}", {}, {1, 3, 4}},
    {"dueDays IN %@", {QVariantList {decimalValue("14"), decimalValue("7.5")}}, {1}},
    {"gross BETWEEN %@", {QVariantList {decimalValue("9.99"), decimalValue("10.5")}}, {1, 2, 4}},
    {"ANY {'EUR', 'USD'} == currencyCode", {}, {1, 2, 3}},
    {"NONE {'EUR'} == currencyCode", {}, {2, 4, 5, 6, 7, 8}},
    {"ALL {'EUR', 'eur'} ==[c] currencyCode", {}, {1, 3, 6}},
    // Decimals compare as numbers, whatever the other number's type.
    {"gross > %@", {10.5}, {3}},
    {"gross >= %@", {decimalValue("10.5")}, {1, 3, 4}},
    {"gross == 10.5", {}, {1, 4}},
    {"gross == %@", {decimalValue("10.50")}, {1, 4}},
    {"gross <> 0", {}, {1, 2, 3, 4, 5, 6, 8}},
    {"gross < 0", {}, {6}},
    {"gross > %@", {qint64(10)}, {1, 3, 4}},
    {"gross > %@", {0.0001}, {1, 2, 3, 4, 8}},
    {"gross < %@", {std::numeric_limits<double>::infinity()}, withTitle},
    {"(gross <> nil AND gross <> 0 AND gross >= %@ AND gross < %@)", {10, 11}, {1, 4}},
    {"statusCode == %@", {decimalValue("333")}, {1, 7}},
    {"statusCode > %@", {decimalValue("332.5")}, {1, 5, 7}},
    {"dueDays >= %@", {14.0}, {1, 3}},
    {"sImportDateRecent == %@", {decimalValue("0.25")}, {1}},
    // Columns against columns.
    {"amount != gross", {}, {1, 2, 4, 5, 6, 7, 8}},
    {"amount == gross", {}, {3}},
    {"amount > gross", {}, {2}},
    {"dueDays < statusCode", {}, {1, 3, 5, 7}},
    // Dates.
    {"date >= %@ AND date < %@", {local(2024, 3, 1), local(2024, 4, 1)}, {1, 2}},
    {"%K >= %@ AND %K < %@", {"date", local(2024, 3, 1), "date", local(2024, 4, 1)}, {1, 2}},
    {"date == %@", {local(2024, 3, 31, 23, 59, 59, 999)}, {2}},
    {"date < %@", {local(2024, 1, 1)}, {5}},
    {"date > %@", {"2024"}, {}},
    {"date != %@", {"2024"}, all},
    // Bytes.
    {"linksJson == %@", {QByteArray("\x01\x02", 2)}, {3}},
    {"linksJson != nil", {}, {3}},
    // Constants and compounds.
    {"TRUEPREDICATE", {}, all},
    {"FALSEPREDICATE", {}, {}},
    {"TRUE == FALSE", {}, {}},
    {"1 == 1.0", {}, all},
    {"title ==[cd] 'muller' && !(confirmed == TRUE) || gross < 0", {}, {2, 3, 6}},
};

// One table of cases over the fixture that `make` builds once for the suite.
template<storetest::StoreFixture (*make)()>
class CasesOver : public testing::TestWithParam<Case>
{
protected:
    // GoogleTest calls this once before the first case of a suite. The cases share the rows, so a
    // case that changed them would alter the answers of later ones. Each make function yields its
    // own class and with it its own fixture pointer.
    static void SetUpTestSuite() { fixture = new storetest::StoreFixture(make()); }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    // Runs one case over the records, as SQL and through its written form. The checks are EXPECT
    // rather than ASSERT, so when memory fails the SQL result is still reported and shows whether
    // one side is wrong or both. A PredicateError is not caught here and fails the case.
    void expectRows() const
    {
        const Case &c = GetParam();
        const Predicate predicate = Predicate::fromFormat(QString::fromUtf8(c.format), c.arguments);
        EXPECT_EQ(fixture->idsInMemory(predicate), c.expected) << "in memory";
        EXPECT_EQ(fixture->idsInSql(predicate), c.expected) << "in SQL";
        // The canonical text means the same.
        const Predicate reread = Predicate::fromFormat(predicate.predicateFormat());
        // The second parse gets no arguments, so the text must carry each value itself, dates,
        // bytes and NaN included.
        EXPECT_EQ(reread, predicate) << predicate.predicateFormat().toStdString();
    }
    static inline storetest::StoreFixture *fixture = nullptr;
};

// The template takes a pointer to a function and a constructor has no address, so the default
// constructor needs this wrapper; edgeValues() can be passed as it is.
storetest::StoreFixture plainFixture()
{
    return {};
}

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    // Test names may hold only letters, digits and underscores and must be unique, which rules out
    // the format text. The index counts from 0, and an entry put in the middle of a table renames
    // the ones after it.
    return "case" + std::to_string(info.index);
}

using PredicateCases = CasesOver<plainFixture>;

TEST_P(PredicateCases, MemoryAndSqlFindTheExpectedRows)
{
    expectRows();
}

INSTANTIATE_TEST_SUITE_P(Table, PredicateCases, testing::ValuesIn(cases), caseName);

QString nul(const char *before, const char *after)
{
    // The NUL is added as a QChar because a C string would end at it. With "a" and "b" the result
    // has three characters; with two empty halves a lone NUL remains.
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// Over StoreFixture::edgeValues(): 1 "a\0b" / "a\0" / 1e300 / 0, 2 "Ca" / "" / 1e-300 / 0,
// 3 U+FFFF / U+FFFE / -1e300 / 0.5, 4 "" / "" / NaN / 0, 5 U+FFFD / nil / 0 / 1e-128
// (title / name / exchangeRate / gross).
const Case edgeCases[] = {
    // SQLite's substr(), length() and GLOB stop at NUL; GLOB reads U+FFFE and U+FFFF as U+FFFD.
    {"title BEGINSWITH %@", {nul("a", "")}, {1}},
    {"title ENDSWITH %@", {nul("", "b")}, {1}},
    {"title CONTAINS %@", {nul("", "")}, {1}},
    {"title == %@", {nul("a", "b")}, {1}},
    {"title LIKE %@", {nul("*a", "b")}, {1}},
    {"title LIKE 'a?b'", {}, {1}},
    {"title LIKE %@", {QStringLiteral("\uFFFD")}, {5}},
    {"title LIKE %@", {QStringLiteral("\uFFFF")}, {3}},
    {"title LIKE '?'", {}, {3, 5}},
    {"title == %@", {QStringLiteral("\uFFFF")}, {3}},
    {"title < %@", {QStringLiteral("\uFFFE")}, {1, 2, 4, 5}},
    {"title BEGINSWITH name", {}, {1, 2, 4}},
    {"title ENDSWITH name", {}, {2, 4}},
    {"title BEGINSWITH[cd] name", {}, {1, 2, 4}},
    // An empty text constant is a text, on both sides of the operator.
    {"'' BEGINSWITH name", {}, {2, 4}},
    {"'' ENDSWITH name", {}, {2, 4}},
    {"'' CONTAINS name", {}, {2, 4}},
    {"name IN ''", {}, {2, 4}},
    {"title == ''", {}, {4}},
    {"title BEGINSWITH ''", {}, {1, 2, 3, 4, 5}},
    // Doubles beyond the decimal's range compare by their value.
    {"exchangeRate > gross", {}, {1, 2}},
    {"exchangeRate < gross", {}, {3, 5}},
    {"exchangeRate == gross", {}, {}},
    {"exchangeRate != gross", {}, {1, 2, 3, 4, 5}},
    {"gross < %@", {1e300}, {1, 2, 3, 4, 5}},
    {"gross > %@", {-1e300}, {1, 2, 3, 4, 5}},
    {"gross > %@", {1e-300}, {3, 5}},
    {"gross < %@", {1e-300}, {1, 2, 4}},
    {"gross == %@", {1e-300}, {}},
    {"gross >= %@", {-1e-300}, {1, 2, 3, 4, 5}},
    {"gross IN %@", {QVariantList {1e-300, 1e300}}, {}},
    {"gross < %@", {5e-324}, {1, 2, 4}},
    // A NaN is saved as NULL, and is nil before the save too; a NaN constant equals nothing.
    {"exchangeRate == nil", {}, {4}},
    {"exchangeRate == %@", {nan}, {}},
    {"exchangeRate != %@", {nan}, {1, 2, 3, 4, 5}},
    {"NOT exchangeRate == %@", {nan}, {1, 2, 3, 4, 5}},
    {"exchangeRate < %@", {nan}, {}},
    {"%@ == exchangeRate", {nan}, {}},
    {"gross == %@", {nan}, {}},
    {"gross != %@", {nan}, {1, 2, 3, 4, 5}},
    {"exchangeRate == CAST('nan', 'NSNumber')", {}, {}},
    {"exchangeRate IN %@", {QVariantList {nan, 0.0}}, {5}},
    {"exchangeRate IN %@", {QVariantList {nan}}, {}},
    {"NOT exchangeRate IN %@", {QVariantList {nan, 1e300}}, {2, 3, 4, 5}},
    {"exchangeRate == %@ OR exchangeRate == 0 OR exchangeRate == nil", {nan}, {4, 5}},
    {"ANY %@ == exchangeRate", {QVariantList {nan, 0.0}}, {5}},
    {"exchangeRate BETWEEN %@", {QVariantList {nan, 1.0}}, {}},
};

using EdgeValueCases = CasesOver<storetest::StoreFixture::edgeValues>;

// The tiny constants show that nothing is rounded to zero on the way: gross < 1e-300 finds rows 1,
// 2 and 4, whose gross is 0, and gross == 1e-300 finds none. A constant rounded to 0 would lose
// those rows in the first case and bring them into the second.
TEST_P(EdgeValueCases, MemoryAndSqlFindTheExpectedRows)
{
    expectRows();
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeValueCases, testing::ValuesIn(edgeCases), caseName);

// A NaN that was never saved is nil as well, so the answer does not change with the save.
TEST(PredicateNaN, IsNilBeforeTheSave)
{
    const storetest::MapSource unsaved({{"exchangeRate", nan}});
    EXPECT_TRUE(Predicate::fromFormat(QStringLiteral("exchangeRate == nil")).evaluate(unsaved));
    EXPECT_FALSE(Predicate::fromFormat(QStringLiteral("exchangeRate > 0")).evaluate(unsaved));
    EXPECT_TRUE(Predicate::fromFormat(QStringLiteral("exchangeRate != 0")).evaluate(unsaved));
    // The column counts as nil here, but the constant stays a NaN. Were the constant turned into
    // nil too, two nils would be equal, and this check and the next would both flip.
    EXPECT_FALSE(
        Predicate::fromFormat(QStringLiteral("exchangeRate == %@"), {nan}).evaluate(unsaved));
    EXPECT_TRUE(
        Predicate::fromFormat(QStringLiteral("exchangeRate != %@"), {nan}).evaluate(unsaved));
}

// A saved search keeps its NaN: the text form reads back as NaN, not as nil.
TEST(PredicateNaN, TextFormKeepsTheNaN)
{
    // Without an exchangeRate the key reads as nil. Had the written form put nil in place of the
    // NaN, the reread predicate would be true for this source, which the last check of the loop
    // rules out.
    const storetest::MapSource absent({});
    const std::pair<const char *, QVariant> cases[] = {
        {"exchangeRate == %@", nan},
        {"exchangeRate IN %@", QVariantList {nan}},
    };
    for (const auto &[format, argument] : cases) {
        const Predicate predicate = Predicate::fromFormat(QString::fromUtf8(format), {argument});
        const QString text = predicate.predicateFormat();
        EXPECT_TRUE(text.contains(QStringLiteral("nan"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("nil"))) << text.toStdString();
        const Predicate reread = Predicate::fromFormat(text);
        // As a number a NaN is unequal to itself, so predicate equality has to take two NaN
        // constants for the same constant, while evaluation still lets a NaN equal nothing.
        EXPECT_EQ(reread, predicate) << text.toStdString();
        EXPECT_FALSE(reread.evaluate(absent)) << text.toStdString();
    }
}

// Patterns read from each object (a key path on the pattern side of LIKE).
storetest::StoreFixture patternFixture()
{
    // Here title is the text and name the pattern. Row 3 shows that a pattern must cover the whole
    // text: Bel does not match Beleg. Rows 5 and 6 lack one side each, which makes LIKE false and
    // its negation true, so both appear in the NOT case.
    return storetest::StoreFixture({
        {{"title", "Rechnung 2024"}, {"name", "Rechnung*"}},
        {{"title", "invoice"}, {"name", "?NVOICE"}},
        {{"title", "Beleg"}, {"name", "Bel"}},
        {{"title", "Café"}, {"name", "cafe"}},
        {{"title", "x"}},
        {{"name", "*"}},
    });
}

// The pattern changes from row to row even when the text is a constant: 'Rechnung 1' matches
// Rechnung* in row 1 and the bare * in row 6.
const Case patternCases[] = {
    {"title LIKE name", {}, {1}},
    {"title LIKE[c] name", {}, {1, 2}},
    {"title LIKE[cd] %K", {"name"}, {1, 2, 4}},
    {"NOT title LIKE %K", {"name"}, {2, 3, 4, 5, 6}},
    {"'Rechnung 1' LIKE name", {}, {1, 6}},
    {"ANY {'Beleg', 'invoice'} LIKE[c] name", {}, {2, 6}},
};

using PatternCases = CasesOver<patternFixture>;

TEST_P(PatternCases, MemoryAndSqlFindTheExpectedRows)
{
    expectRows();
}

INSTANTIATE_TEST_SUITE_P(Table, PatternCases, testing::ValuesIn(patternCases), caseName);

// Long chains of one operator, written out and built in code one level a term: SQLite refuses
// expressions nested 1000 deep, memory does not, and both must answer.
TEST(PredicateChains, LongAndOrChainsAnswerInMemoryAndSql)
{
    const storetest::StoreFixture fixture = storetest::StoreFixture::edgeValues();
    // The lengths lie just under, at and just over SQLite's limit, then far past it, so an error
    // of one at the limit shows.
    for (const int terms : {999, 1000, 1001, 5000}) {
        SCOPED_TRACE(terms);
        QStringList ors;
        QVariantList arguments;
        for (int i = 0; i < terms - 1; ++i) {
            ors.append(QStringLiteral("title == %@"));
            arguments.append(QStringLiteral("x%1").arg(i));
        }
        ors.append(QStringLiteral("title == 'Ca'"));
        const Predicate anyOf = Predicate::fromFormat(ors.join(QStringLiteral(" OR ")), arguments);
        EXPECT_EQ(fixture.idsInMemory(anyOf), QList<int> {2});
        EXPECT_EQ(fixture.idsInSql(anyOf), QList<int> {2});

        QString allOf = QStringLiteral("gross >= 0");
        allOf += QStringLiteral(" AND gross >= 0").repeated(terms - 1);
        const Predicate every = Predicate::fromFormat(allOf);
        EXPECT_EQ(fixture.idsInMemory(every), (QList<int> {1, 2, 3, 4, 5}));
        EXPECT_EQ(fixture.idsInSql(every), (QList<int> {1, 2, 3, 4, 5}));

        // Starts from the matching term and wraps it once per pass, so the match sits at the
        // deepest level. The joined text above gives one flat list of terms instead.
        Predicate nested = Predicate::fromFormat(QStringLiteral("title == 'Ca'"));
        for (int i = 0; i < terms; ++i) {
            nested = Predicate::orPredicate({Predicate::fromFormat(QStringLiteral("title == %@"),
                                                                   {QStringLiteral("y%1").arg(i)}),
                                             nested});
        }
        EXPECT_EQ(fixture.idsInMemory(nested), QList<int> {2});
        EXPECT_EQ(fixture.idsInSql(nested), QList<int> {2});
    }
}

// A chain built in code one level a term, far deeper than a recursion per level would survive:
// evaluating, comparing, substituting, writing and freeing it go down the chain without
// recursing.
TEST(PredicateChains, ChainsNestedInCodeToAnyDepth)
{
    constexpr int depth = 200000;
    const auto chain = [](const Predicate &last, const Predicate &term, bool isAnd) {
        Predicate predicate = last;
        for (int i = 0; i < depth; ++i) {
            predicate = isAnd ? Predicate::andPredicate({term, predicate})
                              : Predicate::orPredicate({term, predicate});
        }
        return predicate;
    };
    // False for both sources below, while positive is true for both. Neither an OR chain of the
    // first nor an AND chain of the second can be decided early, so evaluation has to reach the
    // deepest term.
    const Predicate other = Predicate::fromFormat(QStringLiteral("title == 'y'"));
    const Predicate positive = Predicate::fromFormat(QStringLiteral("gross >= 0"));
    const Predicate wanted = Predicate::fromFormat(QStringLiteral("title == $wanted"));
    const storetest::MapSource ca({{"title", "Ca"}, {"gross", 1}});
    const storetest::MapSource cb({{"title", "Cb"}, {"gross", 1}});

    const Predicate anyOf = chain(wanted, other, false);
    EXPECT_FALSE(anyOf.evaluate(ca)); // the unsubstituted variable is nil
    const Predicate substituted = anyOf.withSubstitutionVariables({{"wanted", "Ca"}});
    EXPECT_TRUE(substituted.evaluate(ca));
    EXPECT_FALSE(substituted.evaluate(cb));

    // Built anew from constants, so equality has to hold level by level. The two checks after it
    // change only the deepest title, then only the operator.
    const Predicate sameAnyOf
        = chain(Predicate::fromFormat(QStringLiteral("title == 'Ca'")), other, false);
    EXPECT_EQ(substituted, sameAnyOf);
    EXPECT_FALSE(substituted
                 == chain(Predicate::fromFormat(QStringLiteral("title == 'Cb'")), other, false));
    EXPECT_FALSE(substituted
                 == chain(Predicate::fromFormat(QStringLiteral("title == 'Ca'")), other, true));

    const Predicate allOf
        = chain(Predicate::fromFormat(QStringLiteral("title == 'Ca'")), positive, true);
    EXPECT_TRUE(allOf.evaluate(ca));
    EXPECT_FALSE(allOf.evaluate(cb));

    // Each level wraps the rest in parentheses, as a chain nested in code is not the flat one.
    const QString format = Predicate::notPredicate(allOf).predicateFormat();
    const QString level = QStringLiteral("gross >= 0 AND (");
    // The innermost group opens no further parenthesis, hence depth - 1 levels. The closing ones
    // number depth: one for each of those levels and one for NOT. At depth 2 the text would be NOT
    // (gross >= 0 AND (gross >= 0 AND title == "Ca")), with one level and two closings.
    EXPECT_EQ(format.size(),
              QStringLiteral("NOT (").size() + (depth - 1) * level.size()
                  + QStringLiteral("gross >= 0 AND title == \"Ca\"").size() + depth);
    EXPECT_TRUE(format.startsWith(QStringLiteral("NOT (") + level + level));
    EXPECT_TRUE(
        format.endsWith(QStringLiteral("gross >= 0 AND title == \"Ca\"") + QString(depth, u')')));
}

} // namespace
