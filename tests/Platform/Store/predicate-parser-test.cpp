/*
 * Pins down how predicate text is read, written back, compared and refused, first on chosen
 * formats and then on random ones. A format and its arguments become a Predicate, whose canonical
 * text is parsed again without arguments and must give an equal one. The random test also runs
 * what it could read over a fixture and holds the ids found in memory against those found by SQL.
 * Its generator gathers arguments while it writes a text, so they must be taken after that text
 * and before the next. A refusal counts as a correct result there if it is a PredicateError.
 */
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-sql.h"
#include "Platform/Store/predicate.h"
#include "store-fixture.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::Decimal;
using platform::Expression;
using platform::Predicate;
using platform::PredicateError;
using Code = PredicateError::Code;

Predicate parse(const char *format, const QVariantList &arguments = {})
{
    return Predicate::fromFormat(QString::fromUtf8(format), arguments);
}

std::string text(const QString &value)
{
    return value.toStdString();
}

// The forms the program writes, as they stand, with arguments of the kinds it passes.
TEST(PredicateParser, ProgramFormatsReadAndReadBackFromTheirCanonicalText)
{
    const QDateTime day(QDate(2024, 3, 1), QTime(0, 0));
    const QVariant amount = QVariant::fromValue(*Decimal::fromString(std::string_view("100")));
    const std::pair<const char *, QVariantList> formats[] = {
        {"(deleted_ <> TRUE)", {}},
        {"(deleted_ <> TRUE AND archived <> TRUE)", {}},
        {"(deleted_ <> TRUE AND archived == TRUE)", {}},
        {"archived == TRUE AND deleted_ <> TRUE", {}},
        {"(deleted_ <> TRUE) AND uid = %@", {"0123"}},
        {"(deleted_ <> TRUE) AND %K ==[cd] %@", {"title", "Rent"}},
        {"(deleted_ <> TRUE) AND did == %@", {"dev"}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND busy <> TRUE", {}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND %K == nil AND busy == false", {"contact"}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND %K != nil", {"category"}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND contact == %@ AND category != nil", {"c"}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND confirmed == false", {}},
        {"(deleted_ <> TRUE AND archived <> TRUE) AND currencyCode <> %@ AND confirmed == TRUE",
         {"EUR"}},
        {"%K >= %@ AND %K < %@", {"date", day, "date", day.addMonths(1)}},
        {"%K CONTAINS[cd] %@", {"content", "rent"}},
        {"%K BEGINSWITH[cd] %@", {"vqContactTitle", "acme"}},
        {"tagsJson CONTAINS %@", {R"("t":true)"}},
        {"tagsJson == nil", {}},
        {"uid IN %@", {QVariant(QStringList {"a", "b"})}},
        {"vatId in %@", {QVariant(QVariantList {"DE1"})}},
        {"iban in %@", {QVariant(QVariantList {})}},
        {"title == '---'", {}},
        {"star == TRUE", {}},
        {"credit == YES", {}},
        {"credit != YES", {}},
        {"paymentDate == nil AND gross <> nil AND gross <> 0 AND doctype == nil", {}},
        {"((gross <> nil AND gross <> 0 AND gross >= %@ AND gross < %@) OR (amount <> nil AND "
         "amount <> 0 AND amount >= %@ AND amount < %@))",
         {amount, amount, amount, amount}},
        {"importGroupDate == %@", {day}},
        {"deleted_ <> TRUE AND title BEGINSWITH[cd] %@", {"x"}},
        {"ANY {1, 2.5, 'a', nil} == x", {}},
        {"NOT (a == 1 OR NOT b == 2) AND c BETWEEN {1, 5}", {}},
        {"x == %@", {QByteArray("\0\xff", 2)}},
        {"x == %@", {std::numeric_limits<double>::quiet_NaN()}},
        {"x LIKE[c] '*a?' || x MATCHES '[0-9]+' && !(x ENDSWITH[d] 'é')", {}},
        {"#in == 1 AND SELF == $value", {}},
        {"TRUEPREDICATE OR FALSEPREDICATE", {}},
        {"text == 'tab\\t quote\\\" nl\\n \\u0001'", {}},
    };
    for (const auto &[format, arguments] : formats) {
        const Predicate predicate = parse(format, arguments);
        const QString canonical = predicate.predicateFormat();
        // No arguments are passed, as the values now stand in the text as literals or CAST forms.
        // A value written as another kind, such as a number in quotes, would make the two
        // predicates differ.
        EXPECT_EQ(Predicate::fromFormat(canonical), predicate)
            << format << " → " << text(canonical);
    }
}

// Parsing drops what carries no meaning: parentheses round a single term or the whole text go, =
// becomes ==, <> becomes != and [dc] becomes [cd]. Parentheses round a nested compound stay even
// under the same operator, because that nesting is part of the structure.
TEST(PredicateParser, CanonicalText)
{
    // A date is written in seconds from the NSDate reference, which lies at 978307200000 ms of the
    // Unix epoch. This value is 1500 ms later, hence 1.500 in the CAST.
    const QDateTime afterReference = QDateTime::fromMSecsSinceEpoch(978307201500, Qt::UTC);
    const QVariant decimal = QVariant::fromValue(*Decimal::fromString(std::string_view("10.50")));
    const struct
    {
        const char *format;
        QVariantList arguments;
        const char *canonical;
    } cases[] = {
        {"(deleted_ <> TRUE AND archived <> TRUE)", {}, "deleted_ != TRUE AND archived != TRUE"},
        {"(deleted_ <> TRUE) AND uid = %@", {"abc"}, R"(deleted_ != TRUE AND uid == "abc")"},
        {"a = 1 OR (b =< 2 AND c => 3)", {}, "a == 1 OR (b <= 2 AND c >= 3)"},
        {"a == 1 AND (b == 2 AND c == 3)", {}, "a == 1 AND (b == 2 AND c == 3)"},
        {"!(a == 1 || b == 2)", {}, "NOT (a == 1 OR b == 2)"},
        {"title beginswith[dc] 'x'", {}, R"(title BEGINSWITH[cd] "x")"},
        {"some x == 1.5e3", {}, "ANY x == 1500"},
        {"date >= %@", {afterReference}, R"(date >= CAST(1.500, "NSDate"))"},
        {"gross > %@", {decimal}, R"(gross > CAST("10.5", "NSDecimalNumber"))"},
        {"#in == -2", {}, "#in == -2"},
        {"SELF.title == 'a' AND SELF != nil", {}, R"(title == "a" AND SELF != nil)"},
        {"x == \"say \\\"hi\\\"\"", {}, R"(x == "say \"hi\"")"},
        {"%K == %d AND y == %f", {"x", 3, 2.5}, "x == 3 AND y == 2.5"},
        {"(((a == 1)))", {}, "a == 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(parse(c.format, c.arguments).predicateFormat()), c.canonical) << c.format;
}

TEST(PredicateParser, StructuralEquality)
{
    const std::pair<const char *, const char *> equal[] = {
        {"a = 1", "a == 1"},
        {"a <> 1", "a != 1"},
        {"a == TRUE", "a == 1"},
        {"a == 1.0", "a == 1"},
        {"a == 1 && b == 2", "a == 1 AND b == 2"},
        {"!(a == 1)", "NOT a == 1"},
        {"a ==[dc] 'x'", "a ==[cd] \"x\""},
        {"SOME x == 1", "any x == 1"},
        {"x == NULL", "x == nil"},
    };
    for (const auto &[a, b] : equal)
        EXPECT_EQ(parse(a), parse(b)) << a << " vs " << b;

    // Equality looks at structure, not at the rows found: swapping the terms of an AND or grouping
    // them otherwise gives a different predicate, although it selects the same rows. Options,
    // modifiers and the kind of a constant count too.
    const std::pair<const char *, const char *> different[] = {
        {"a == 1", "a == 2"},
        {"a == 1", "b == 1"},
        {"a == 1", "a != 1"},
        {"a == 'x'", "a ==[c] 'x'"},
        {"a == 1", "ANY a == 1"},
        {"a == 1", "a == '1'"},
        {"a == 1 AND b == 2", "b == 2 AND a == 1"},
        {"a == 1 AND (b == 2 AND c == 3)", "a == 1 AND b == 2 AND c == 3"},
        {"a == 1 AND b == 2", "a == 1 OR b == 2"},
        {"NOT a == 1", "a == 1"},
        {"x == nil", "x == 0"},
        {"SELF == 1", "self_ == 1"},
    };
    for (const auto &[a, b] : different)
        EXPECT_FALSE(parse(a) == parse(b)) << a << " vs " << b;

    // Built in code as the search builds its contact term.
    const QVariantList uids {"u1", "u2"};
    // A list built in code must equal one passed as an argument. The extra QVariant below makes
    // the whole list one value for %@ instead of one argument for each uid.
    EXPECT_EQ(Predicate::comparison(Expression::keyPath("contact"), Predicate::Operator::in,
                                    Expression::constant(uids)),
              parse("contact IN %@", {QVariant(uids)}));
    const Predicate p = parse("a == 1");
    // A single term gets no compound around it. With no terms the neutral element remains, true
    // for AND and false for OR, so joining an empty group to others by the same operator does not
    // change what they find.
    EXPECT_EQ(Predicate::andPredicate({p}), p);
    EXPECT_EQ(Predicate::andPredicate({}), Predicate::truePredicate());
    EXPECT_EQ(Predicate::orPredicate({}), Predicate::falsePredicate());
    EXPECT_EQ(Predicate::andPredicate({p, parse("b == 2")}), parse("a == 1 AND b == 2"));
}

TEST(PredicateParser, ArgumentsBecomeConstantsAndKeys)
{
    EXPECT_EQ(parse("title == %@", {QVariant()}), parse("title == nil"));
    EXPECT_EQ(parse("date == %@", {QDateTime()}), parse("date == nil"));
    EXPECT_EQ(parse("x == %d", {qint64(7)}), parse("x == 7"));
    // The number specifiers accept other numeric kinds: true under %lld becomes 1, and the int 7
    // under %lf equals 7.0. A fraction under %d is refused, though, as the error table shows with
    // 2.5.
    EXPECT_EQ(parse("x == %lld", {true}), parse("x == 1"));
    EXPECT_EQ(parse("x == %lf", {7}), parse("x == 7.0"));
    EXPECT_EQ(parse("%K.title == 'x'", {"vqContact"}), parse("vqContact.title == 'x'"));
    EXPECT_EQ(parse("x IN %@", {QVariant(QStringList {"a"})}), parse("x IN {'a'}"));
    // A value in an argument is never read as format text.
    EXPECT_EQ(parse("x == %@", {"%@ OR 1 == 1"}).kind(), Predicate::Kind::comparison);
}

struct ErrorCase
{
    const char *format;
    QVariantList arguments;
    Code code;
    // Counts characters of the format from 0. If the text stops too soon, this is its length:
    // "title ==" reports 8.
    qsizetype position;
};

TEST(PredicateParser, ErrorsNameTheCaseAndThePosition)
{
    // The place reported depends on the error. An unterminated string gives its opening quote, 9
    // in "title == 'abc"; a bad escape gives its backslash; an unused argument gives the end of
    // the text. Wrong BETWEEN bounds and a bad regular expression give the operator, 6, and not
    // the operand.
    const ErrorCase cases[] = {
        {"", {}, Code::unexpectedEnd, 0},
        {"title", {}, Code::unexpectedEnd, 5},
        {"title ==", {}, Code::unexpectedEnd, 8},
        {"title b", {}, Code::unexpectedToken, 6},
        {"title === 1", {}, Code::unexpectedToken, 8},
        {"AND a == 1", {}, Code::unexpectedToken, 0},
        {"a == 1)", {}, Code::unexpectedToken, 6},
        {"(a == 1", {}, Code::unexpectedEnd, 7},
        {"title ~ 1", {}, Code::unexpectedCharacter, 6},
        {"a == 1 & b == 2", {}, Code::unexpectedCharacter, 7},
        {"title == 'abc", {}, Code::unterminatedString, 9},
        {"a == 'x\\q'", {}, Code::invalidEscape, 7},
        {"a == 12abc", {}, Code::invalidNumber, 5},
        {"a == 1e999", {}, Code::invalidNumber, 5},
        {"title ==[x] 1", {}, Code::invalidOptions, 9},
        {"title ==[] 1", {}, Code::invalidOptions, 8},
        {"a == %z", {}, Code::invalidFormatSpecifier, 5},
        {"title == %@", {}, Code::missingArgument, 9},
        {"title == 1", {5}, Code::unusedArgument, 10},
        {"%K == 1", {"title; DROP TABLE t"}, Code::invalidKeyArgument, 0},
        {"%K == 1", {42}, Code::invalidKeyArgument, 0},
        {"a == %@", {QUrl("http://x")}, Code::unsupportedValue, 5},
        {"a == %d", {2.5}, Code::unsupportedValue, 5},
        {"a == {b}", {}, Code::invalidAggregate, 6},
        {"a == CAST('x', 'NSDate')", {}, Code::invalidCast, 5},
        {"gross BETWEEN 5", {}, Code::invalidBetweenBounds, 6},
        {"gross BETWEEN {1, 2, 3}", {}, Code::invalidBetweenBounds, 6},
        {"title MATCHES '('", {}, Code::invalidRegularExpression, 6},
    };
    for (const ErrorCase &c : cases) {
        // EXPECT_THROW would not do, because the code and position have to be read from the error.
        // Getting past parse() means the text was accepted, which is recorded without ending the
        // loop.
        try {
            parse(c.format, c.arguments);
            ADD_FAILURE() << c.format << " was read";
        } catch (const PredicateError &error) {
            EXPECT_EQ(error.code(), c.code) << c.format << ": " << text(error.message());
            EXPECT_EQ(error.position(), c.position) << c.format << ": " << text(error.message());
            EXPECT_TRUE(error.message().endsWith(QStringLiteral(" at position %1").arg(c.position)))
                << text(error.message());
        }
    }
    // Nesting in a text is bounded: 500 parentheses and 1000 negations are refused with a
    // PredicateError. The bound concerns depth and not length, as flat chains of over a thousand
    // terms are still read.
    const QString deep = QString(500, u'(') + QStringLiteral("a == 1") + QString(500, u')');
    EXPECT_THROW(Predicate::fromFormat(deep), PredicateError);
    const QString negations = QStringLiteral("NOT ").repeated(1000) + QStringLiteral("a == 1");
    EXPECT_THROW(Predicate::fromFormat(negations), PredicateError);
}

TEST(PredicateParser, VariablesAreSubstitutedAndOtherwiseNil)
{
    const Predicate withVariable = parse("title == $t");
    EXPECT_EQ(withVariable.withSubstitutionVariables({{"t", "a"}}), parse("title == 'a'"));
    EXPECT_EQ(withVariable.withSubstitutionVariables({{"other", "a"}}), withVariable);
    // The source has no title and $t is not set, so both sides are nil and == holds.
    EXPECT_TRUE(withVariable.evaluate(storetest::MapSource({})));
    // SQL is stricter than memory here: an unset variable raises an error instead of passing for
    // nil.
    EXPECT_THROW(platform::sqlForPredicate(withVariable, {}), PredicateError);
}

TEST(PredicateEvaluation, SelfAndModifiersOverLists)
{
    using storetest::MapSource;
    EXPECT_TRUE(parse("SELF BEGINSWITH[c] 'A'").evaluate(MapSource({}, "abc")));
    // The second argument is the value that SELF yields. A modifier tests the items of a list one
    // by one: of 1 and 2, ANY == 2 finds the 2, ALL == 2 fails on the 1, and NONE == 1 fails
    // because the 1 is there.
    const MapSource list({}, QVariantList {1, 2});
    EXPECT_TRUE(parse("ANY SELF == 2").evaluate(list));
    EXPECT_FALSE(parse("ALL SELF == 2").evaluate(list));
    EXPECT_TRUE(parse("ALL SELF > 0").evaluate(list));
    EXPECT_FALSE(parse("NONE SELF == 1").evaluate(list));
    EXPECT_TRUE(parse("SELF == {1, 2.0}").evaluate(list));
    // Over no items ANY has nothing to find and is false, while ALL and NONE have nothing to
    // contradict them and are true.
    const MapSource empty({}, QVariantList {});
    EXPECT_FALSE(parse("ANY SELF == 1").evaluate(empty));
    EXPECT_TRUE(parse("ALL SELF == 1").evaluate(empty));
    EXPECT_TRUE(parse("NONE SELF == 1").evaluate(empty));
    EXPECT_TRUE(
        parse("vqContact.title == 'Acme'").evaluate(MapSource({{"vqContact.title", "Acme"}})));
}

// Builds random predicate texts from the grammar, with arguments, over the fixture's columns.
class RandomPredicateText
{
public:
    explicit RandomPredicateText(quint32 seed) : m_random(seed) { }

    // Recursion with depth as its brake. Up to depth 2 one of 12 outcomes is drawn: 7 are
    // comparisons, 1 a constant predicate, 1 a negation and 3 compounds. Deeper down only the
    // first 8 remain, none of which recurses, so the nesting ends at depth 3.
    QString predicate(int depth = 0)
    {
        // Now and then a chain longer than SQLite's expression depth limit.
        if (depth == 0 && m_random.bounded(150) == 0) {
            QStringList terms;
            const int length = m_random.bounded(1000, 1600);
            for (int i = 0; i < length; ++i)
                terms.append(chainTerm());
            // One joiner is drawn for the whole chain. With mixed operators precedence would split
            // it into shorter groups, and it would no longer be one list of 1000 terms or more.
            return terms.join(pick({" OR ", " AND ", " || "}));
        }
        const int choice = m_random.bounded(depth > 2 ? 8 : 12);
        if (choice < 7)
            return comparison();
        if (choice == 7)
            return pick({"TRUEPREDICATE", "FALSEPREDICATE"});
        if (choice == 8)
            return pick({"NOT ", "!"}) + u'(' + predicate(depth + 1) + u')';
        const QString joiner = pick({" AND ", " OR ", " && ", " || "});
        return u'(' + predicate(depth + 1) + joiner + predicate(depth + 1) + u')';
    }

    // Hands over the values gathered for the last text and leaves the list empty; otherwise they
    // would be taken by the placeholders of the next text.
    QVariantList takeArguments() { return std::exchange(m_arguments, {}); }

    // Deletes, repeats or inserts one character, which mostly makes the text wrong.
    QString mutated(QString text)
    {
        const int at = text.isEmpty() ? 0 : m_random.bounded(int(text.size()));
        switch (m_random.bounded(3)) {
        case 0:
            return text.remove(at, 1);
        case 1:
            return text.insert(at, text.isEmpty() ? QChar(u'(') : text[at]);
        default:
            return text.insert(at, pick({"'", "\"", "(", "[", "{", "%", "\\", "#", "$", "\u00fc"}));
        }
    }

private:
    QString pick(std::initializer_list<const char *> options)
    {
        return QString::fromUtf8(options.begin()[m_random.bounded(int(options.size()))]);
    }

    QString column()
    {
        // One column in six comes in through %K, so key arguments are tried along with written
        // names. The name nope leads to the unknownKeyPath refusal, which the random test accepts.
        if (m_random.bounded(6) == 0) {
            m_arguments.append(pick({"title", "gross", "date", "nope"}));
            return QStringLiteral("%K");
        }
        return pick({"title", "name", "gross", "amount", "date", "confirmed", "deleted_",
                     "archived", "statusCode", "dueDays", "sImportDateRecent", "linksJson",
                     "tagsJson", "currencyCode", "exchangeRate", "nope"});
    }

    QString constant()
    {
        switch (m_random.bounded(6)) {
        case 0:
            return pick({"'Müller'", "'mu'", "'ll'", "''", "'EUR'", "\"MÜLLER\"", "'{}'"});
        case 1:
            return pick({"0", "1", "10.5", "-5", "333", "0.25", "1e2", "100"});
        case 2:
            return pick({"nil", "TRUE", "FALSE", "YES", "NO"});
        case 3:
            return pick({"{}", "{'EUR', 'usd'}", "{1, 10.5, nil}", "{333}"});
        case 4:
            return column();
        default: {
            static const QVariantList pool {
                "Müller", "mu", 10, 10.5, QVariant(), true, qint64(333),
                QVariant::fromValue(*Decimal::fromString(std::string_view("9.99"))),
                QDateTime(QDate(2024, 3, 15), QTime(10, 0)), QVariant(QVariantList {"EUR", 3}),
                QByteArray("\x01\x02", 2),
                // What SQLite treats apart: NUL, U+FFFE and U+FFFF, the empty text, doubles
                // beyond the decimal's range and NaN.
                QStringLiteral("a") + QChar(0), QString(QChar(0)) + u'b', QStringLiteral("\uFFFF"),
                QStringLiteral("\uFFFE"), QStringLiteral("\uFFFD"), QString(), QStringLiteral(""),
                1e300, -1e300, 1e-300, std::numeric_limits<double>::quiet_NaN()};
            m_arguments.append(pool[m_random.bounded(int(pool.size()))]);
            return QStringLiteral("%@");
        }
        }
    }

    // A comparison that reads and translates, so that a long chain of them reaches the SQL.
    QString chainTerm()
    {
        // The name nope is left out, and there are no modifiers or lists, because a single refused
        // term would refuse the whole chain.
        const QString column = pick({"title", "name", "gross", "exchangeRate", "statusCode"});
        const QString op = pick({"==", "!=", "<", ">=", "BEGINSWITH", "ENDSWITH", "CONTAINS"});
        const QString options = pick({"", "[c]", "[cd]"});
        m_arguments.append(pick({"Müller", "a", "", "EUR"}));
        // A third of the terms trade the text for a number: a third of those get 1e300, beyond the
        // decimal's range, and the others 10.5.
        if (m_random.bounded(3) == 0)
            m_arguments.last() = QVariant(m_random.bounded(3) == 0 ? 1e300 : 10.5);
        return column + u' ' + op + options + QStringLiteral(" %@");
    }

    QString comparison()
    {
        QString text;
        QString lhs = column();
        if (m_random.bounded(8) == 0) {
            text += pick({"ANY ", "ALL ", "NONE "});
            if (m_random.bounded(2) == 0)
                lhs = pick({"{'EUR', 'USD'}", "{1, 333}", "{}"});
        }
        const QString op = pick({"==", "=", "!=", "<>", "<", "<=", ">", ">=", "BEGINSWITH",
                                 "ENDSWITH", "CONTAINS", "LIKE", "MATCHES", "IN", "BETWEEN"});
        QString rhs = constant();
        // BETWEEN needs exactly two bounds, so a random constant would mostly be refused and a
        // pair takes its place. MATCHES gets a pattern each time and LIKE two times in three; the
        // other LIKE cases keep the random right side.
        if (op == u"BETWEEN")
            rhs = pick({"{1, 20}", "{'a', 'n'}", "{-10, 10.5}", "{nil, 5}"});
        else if (op == u"MATCHES")
            rhs = pick({"'M.ller'", "'.*'", "'[a-z]+'", "''"});
        else if (op == u"LIKE" && m_random.bounded(3) > 0)
            rhs = pick({"'M*ller'", "'*'", "'?u*'", "'*[*'", "''", "'?'", "'a?b'", "'*a'"});
        const QString options = pick({"", "", "[c]", "[d]", "[cd]"});
        return text + lhs + u' ' + op + options + u' ' + rhs;
    }

    QRandomGenerator m_random;
    QVariantList m_arguments;
};

// Whatever the text, the parser reads it or refuses it with a PredicateError; what it reads
// reads back from its canonical text and finds the same rows in memory and in SQL.
TEST(PredicateParser, RandomInputIsReadOrRefusedAndAgreesInMemoryAndSql)
{
    const storetest::StoreFixture fixtures[]
        = {storetest::StoreFixture(), storetest::StoreFixture::edgeValues()};
    RandomPredicateText generator(20240501);
    // These counters guard against a test that passes because nothing got through. If a change to
    // the generator or the parser caused most texts to be refused, the comparisons in the loop
    // would hardly run, and the minimums at the end would fail.
    int read = 0;
    int translated = 0;
    int longChains = 0;
    for (int round = 0; round < 8000; ++round) {
        const storetest::StoreFixture &fixture = fixtures[round % 2];
        QString format = generator.predicate();
        QVariantList arguments = generator.takeArguments();
        // A third of the texts are damaged. As 3 is odd, those rounds, 0, 3, 6, 9 and so on, fall
        // on the two fixtures in turn.
        if (round % 3 == 0)
            format = generator.mutated(format);
        Predicate predicate;
        try {
            predicate = Predicate::fromFormat(format, arguments);
        } catch (const PredicateError &) {
            continue;
        }
        ++read;
        EXPECT_EQ(Predicate::fromFormat(predicate.predicateFormat()), predicate)
            << text(format) << " → " << text(predicate.predicateFormat());
        try {
            // SQL goes first because translation may refuse what parsing accepted. A refusal jumps
            // to the handler before the counter moves, so translated counts only predicates whose
            // rows are then compared with those found in memory.
            const QList<int> inSql = fixture.idsInSql(predicate);
            ++translated;
            longChains += predicate.subpredicates().size() >= 1000 ? 1 : 0;
            EXPECT_EQ(fixture.idsInMemory(predicate), inSql) << text(format);
        } catch (const PredicateError &error) {
            // Two refusals are allowed once a text has been read: a key that is not a column, and
            // a construct that SQL cannot express. An error with another code fails the test.
            EXPECT_TRUE(error.code() == Code::unknownKeyPath
                        || error.code() == Code::unsupportedInSql)
                << text(format) << ": " << text(error.message());
        }
    }
    EXPECT_GT(read, 2000);
    EXPECT_GT(translated, 1000);
    // One round in 150 asks for a long chain, about 53 of 8000, and some of those are damaged, so
    // a minimum of 10 leaves room.
    EXPECT_GT(longChains, 10); // the generator still reaches SQLite's depth limit
}

// Text made of arbitrary characters and format fragments: read or refused, never a crash.
TEST(PredicateParser, ArbitraryCharactersAreRefusedCleanly)
{
    static const char *const pieces[]
        = {"title", "==", "(", ")",     "'", "\"", "\\", "%@",  "%K",  "%", "[cd]", "{", "}", ",",
           ".",     "#",  "$", "CAST(", "-", "1e", "0x", "AND", "NOT", "!", "&",    "|", " "};
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        QString format;
        // The upper bound is exclusive, which gives 1 to 15 pieces. About one in four is a single
        // code unit from U+0001 to U+FFFE, lone surrogates among them.
        const int length = random.bounded(1, 16);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(4) == 0)
                format += QChar(char16_t(random.bounded(1, 0xFFFF)));
            else
                format += QString::fromUtf8(pieces[random.bounded(int(std::size(pieces)))]);
        }
        try {
            // Only a text that uses both arguments can be read, since a leftover one is refused:
            // "%K == %@" takes title and 1.
            const Predicate predicate = Predicate::fromFormat(format, {"title", 1});
            EXPECT_EQ(Predicate::fromFormat(predicate.predicateFormat()), predicate);
        } catch (const PredicateError &) { }
    }
}

} // namespace
