// The search field's language: each text's predicate, and the documents it selects when the
// store runs it as SQL over a small library.
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Lists/search-predicate.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"
#include "support/library-database.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using platform::Decimal;
using platform::Predicate;

Predicate P(const char16_t *format, const QVariantList &arguments = {})
{
    // %K takes a key path and %@ a value, filled from the arguments in order.
    return Predicate::fromFormat(format, arguments);
}

// Reads the number from its decimal text, so 100.20 stays exact instead of passing through a
// binary double. The text must be a valid number, as the parse result is dereferenced directly.
QVariant dec(const char *text)
{
    return QVariant::fromValue(*Decimal::fromString(std::string_view(text)));
}

// The eight default fields for a value: five attributes, then the uids of the contacts,
// categories and tags whose titles contain it.
Predicate defaultTerms(const QString &value, const QStringList &contacts = {},
                       const QStringList &categories = {}, const QStringList &tags = {})
{
    // With no matching record just the five attribute terms remain, as for "100". For "rent" the
    // category cat-rent is added as a sixth.
    QList<Predicate> terms;
    for (const char *field : {"content", "notes", "title", "name", "currencyCode"})
        terms.append(P(u"%K CONTAINS[cd] %@", {QString::fromLatin1(field), value}));
    // One uid gives an equality and several an IN over the list; none adds no term, so an empty IN
    // is never built.
    const auto records = [&](const QString &key, const QStringList &uids) {
        if (uids.size() == 1)
            terms.append(P(u"%K == %@", {key, uids.first()}));
        else if (uids.size() > 1)
            terms.append(Predicate::comparison(
                platform::Expression::keyPath(key), Predicate::Operator::in,
                platform::Expression::constant(QVariantList(uids.begin(), uids.end()))));
    };
    records(QStringLiteral("contact"), contacts);
    records(QStringLiteral("category"), categories);
    // A document keeps its tags as JSON with the uid as key, so the term looks for "tag-u":true in
    // that text. The quotes around the uid keep it from matching the tail of a longer one.
    QList<Predicate> tagTerms;
    for (const QString &tag : tags)
        tagTerms.append(P(u"tagsJson CONTAINS %@", {QStringLiteral("\"%1\":true").arg(tag)}));
    // A single tag term goes in bare and several are wrapped in an OR of their own, so the tags
    // add at most one term to the list.
    if (!tagTerms.isEmpty())
        terms.append(tagTerms.size() == 1 ? tagTerms.first() : Predicate::orPredicate(tagTerms));
    return Predicate::orPredicate(terms);
}

// Takes values from the first number up to, but not including, the second, in either gross or
// amount: range("100", "101") takes 100, 100.20 and 100.50 but not 101. The pair is passed twice
// because the placeholders of both halves are filled from left to right.
Predicate range(const char *from, const char *to)
{
    return P(u"((gross <> nil AND gross <> 0 AND gross >= %@ AND gross < %@) OR "
             u"(amount <> nil AND amount <> 0 AND amount >= %@ AND amount < %@))",
             {dec(from), dec(to), dec(from), dec(to)});
}

// The operator is syntax and cannot be a %@ argument, so arg() writes it into the format, where %1
// stands in both halves. The nil and zero checks matter most for < and <=, which would otherwise
// also take documents with a value of zero.
Predicate compared(const QString &op, const char *number)
{
    return Predicate::fromFormat(QStringLiteral("(gross <> nil AND gross <> 0 AND gross %1 %@) OR "
                                                "(amount <> nil AND amount <> 0 AND amount %1 %@)")
                                     .arg(op),
                                 {dec(number), dec(number)});
}

Predicate orOf(const QList<Predicate> &terms)
{
    return Predicate::orPredicate(terms);
}

// Fills a small library before each test, with records chosen so that similar searches give
// different results. Expected results are whole sets of uids, so a document added here can change
// many cases, above all those that use allBut().
class SearchPredicateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two titles begin with Acme and one ends with it: @acme has to find the first two and
        // leave out c-zeta.
        record("ContactSchema", "c-acme", {{"title", "Acme"}});
        record("ContactSchema", "c-acme2", {{"title", "Acme Trading"}});
        record("ContactSchema", "c-zeta", {{"title", "Zeta Acme"}});
        // Deleted, so it must not turn up among the contacts of @acme although its title fits.
        record("ContactSchema", "c-gone", {{"title", "Acme Old"}, {"deleted_", true}});
        // Rental contains rent, so a plain search for rent also finds the parking document through
        // its category.
        record("CategorySchema", "cat-rent", {{"title", "Rental"}});
        record("CategorySchema", "cat-office", {{"title", "Office"}});
        record("TagSchema", "tag-u", {{"title", "Urgent"}});
        document("rent", "Rent March", "1200", {{"contact", "c-acme"}});
        document("cat", "Parking", "30", {{"category", "cat-rent"}});
        // Three documents near 100, one of them a credit. They tell the range of a whole number
        // from an exact comparison, and a plus sign from a minus.
        document("p100", "Printer", "100", {});
        document("p10050", "Toner", "100.50", {});
        document("credit", "Refund", "100.20", {{"credit", true}});
        document("five", "Coffee =5", "5", {});
        document("abc", "Invoice 12abc", "12", {});
        // One has an upper-case umlaut in its notes, the next a plain u in its title. A search for
        // Müller must find both, as [cd] ignores case and diacritics.
        document("mueller1", "Consulting", "7", {{"notes", QString::fromUtf8("Herr MÜLLER")}});
        document("mueller2", "muller gmbh", "8", {});
        // 50% and 50x, like a_b and axb below, differ just where SQL's LIKE has a wildcard, so
        // they show that % and _ are taken literally.
        document("pct", "Discount 50%", "9", {});
        document("pctx", "Discount 50x", "9", {});
        document("ab", "a_b", "9", {});
        document("axb", "axb", "9", {});
        document("tagged", "Stamps", "3", {{"tagsJson", "{\"tag-u\":true}"}});
        document("phrase", "garage rent due", "40", {});
        document("acme2", "Paper", "20", {{"contact", "c-acme2"}});
        db.main()->save();
    }

    void record(const char *entity, const char *uid, const QVariantMap &values)
    {
        db.insert(QString::fromLatin1(entity), QString::fromLatin1(uid), values);
    }
    // The map is taken by value, so title and gross can be added to it; they replace entries of
    // the same names.
    void document(const char *uid, const char *title, const char *gross, QVariantMap values)
    {
        values.insert(QStringLiteral("title"), QString::fromUtf8(title));
        values.insert(QStringLiteral("gross"), dec(gross));
        record("DocumentSchema", uid, values);
    }

    // Without a predicate the fetch has no condition and returns every document, which allBut()
    // builds on.
    QSet<QString> select(const std::optional<Predicate> &predicate)
    {
        platform::FetchRequest request(QStringLiteral("DocumentSchema"));
        request.setPredicate(predicate);
        QSet<QString> uids;
        for (const auto &object : db.main()->fetch(request))
            uids.insert(object->value(u"uid").toString());
        return uids;
    }

    // Gives the expected result of negated and wide searches. It starts from what the store holds
    // at the time of the call, so it has to run before a test changes documents.
    QSet<QString> allBut(const QStringList &excluded)
    {
        QSet<QString> uids = select(std::nullopt);
        for (const QString &uid : excluded)
            uids.remove(uid);
        return uids;
    }

    dbtest::LibraryDatabase db;
};

// A whole number such as 100 becomes the range from 100 to below 101 and finds 100, 100.20 and
// 100.50, while 100,00 is compared exactly and finds 100 alone. A leading = keeps the range, so =5
// runs from 5 to below 6; > and <= compare directly and drop the text terms. Zero gets no amount
// term.
TEST_F(SearchPredicateTest, TextsBecomePredicatesThatSelectTheirDocuments)
{
    struct Case
    {
        QString text;
        // Empty for blank text and for a domain whose value matches no record, such as @nobody.
        // Beside another word such a token drops out, so "@nobody rent" gives the same predicate
        // as "rent".
        std::optional<Predicate> predicate;
        QSet<QString> uids; // ignored without predicate
    };
    const QString longWord(10000, u'x');
    // A minus before a word negates its whole text search; before a number, plus and minus also
    // choose by the credit flag. So -100 is NOT (no credit AND 100 to below 101), which keeps the
    // credit of 100.20 in the result, and +100 finds that credit alone. Quotes turn the amount
    // search off: "100" in quotes finds nothing, as no searched text contains it.
    const QList<Case> cases {
        {"", std::nullopt, {}},
        {"   ", std::nullopt, {}},
        {"rent", defaultTerms("rent", {}, {"cat-rent"}), {"rent", "phrase", "cat"}},
        // The domain begins with "t": tags whose titles begin with rent; there are none.
        {"title:rent", std::nullopt, {}},
        {"@acme",
         P(u"contact IN %@", {QVariant(QVariantList {"c-acme", "c-acme2"})}),
         {"rent", "acme2"}},
        {"id:", defaultTerms("id:"), {}},
        {QString(QChar(0x00A7)), std::nullopt, {}},
        {QString(QChar(0x00A7)) + "rent", P(u"uid BEGINSWITH[cd] 'rent'"), {"rent"}},
        {"@nobody", std::nullopt, {}},
        {"@nobody rent", defaultTerms("rent", {}, {"cat-rent"}), {"rent", "phrase", "cat"}},
        {"100", orOf({range("100", "101"), defaultTerms("100")}), {"p100", "p10050", "credit"}},
        {"100,00", orOf({compared("==", "100.00"), defaultTerms("100,00")}), {"p100"}},
        {"100.5", orOf({compared("==", "100.5"), defaultTerms("100.5")}), {"p10050"}},
        {">100", compared(">", "100"), {"rent", "p10050", "credit"}},
        {"<=99.5", compared("<=", "99.5"), allBut({"rent", "p100", "p10050", "credit"})},
        {"=5", orOf({range("5", "6"), defaultTerms("=5")}), {"five"}},
        // At the start the operator alone is a token of its own, dropped.
        {"> 100", orOf({range("100", "101"), defaultTerms("100")}), {"p100", "p10050", "credit"}},
        {"rent > 100",
         Predicate::andPredicate({defaultTerms("rent", {}, {"cat-rent"}), compared(">", "100")}),
         {"rent"}},
        {"0", defaultTerms("0"), {"pct", "pctx"}},
        {"-0", Predicate::notPredicate(defaultTerms("0")), allBut({"pct", "pctx"})},
        {"12abc", orOf({range("12", "13"), defaultTerms("12abc")}), {"abc"}},
        {"invoice 12abc",
         Predicate::andPredicate({defaultTerms("invoice"),
                                  orOf({range("12", "13"), defaultTerms("12")}),
                                  defaultTerms("abc")}),
         {"abc"}},
        {"\"rent due\"", defaultTerms("rent due"), {"phrase"}},
        {"\"100\"", defaultTerms("100"), {}},
        {"\"#urgent\"", P(u"tagsJson CONTAINS %@", {"\"tag-u\":true"}), {"tagged"}},
        {"#urgent", P(u"tagsJson CONTAINS %@", {"\"tag-u\":true"}), {"tagged"}},
        {"#", std::nullopt, {}},
        {"/abc", std::nullopt, {}},
        {"a:b:c", std::nullopt, {}},
        {"abc:", defaultTerms("abc:"), {}},
        {":abc", defaultTerms(":abc"), {}},
        {"-100",
         Predicate::notPredicate(
             Predicate::andPredicate({P(u"credit <> TRUE"), range("100", "101")})),
         allBut({"p100", "p10050"})},
        {"+100", Predicate::andPredicate({P(u"credit == TRUE"), range("100", "101")}), {"credit"}},
        {"-rent", Predicate::notPredicate(defaultTerms("rent", {}, {"cat-rent"})),
         allBut({"rent", "phrase", "cat"})},
        {QString::fromUtf8("Müller"),
         defaultTerms(QString::fromUtf8("Müller")),
         {"mueller1", "mueller2"}},
        {"50%", orOf({range("50", "51"), defaultTerms("50%")}), {"pct"}},
        {"#2024", std::nullopt, {}}, // a domain never compares amounts
        {"a_b", defaultTerms("a_b"), {"ab"}},
        {"\"abc", defaultTerms("abc"), {"abc"}},
        {longWord, defaultTerms(longWord), {}},
    };
    for (const Case &c : cases) {
        // Cut to 40 characters, or a failure would print the word of 10000 letters.
        SCOPED_TRACE(c.text.left(40).toStdString());
        SearchPredicateBuilder builder(db.main());
        const std::optional<Predicate> predicate = builder.predicate(c.text);
        // ASSERT rather than EXPECT, because the expected predicate is dereferenced below whenever
        // one was built.
        ASSERT_EQ(predicate.has_value(), c.predicate.has_value())
            << (predicate ? predicate->predicateFormat().toStdString() : "none");
        // select() would read a missing predicate as no condition and return every document.
        if (!predicate)
            continue;
        EXPECT_EQ(*predicate, *c.predicate)
            << predicate->predicateFormat().toStdString() << "\n  expected "
            << c.predicate->predicateFormat().toStdString();
        // An equal predicate could still pick the wrong rows once the store has turned it into
        // SQL, so the result is checked too.
        EXPECT_EQ(select(predicate), c.uids);
    }
}

// The store answers searches from texts it folded when they were written: every way a text
// changes must reach the next search, through the store or from unsaved records.
TEST_F(SearchPredicateTest, SearchesFollowEveryChangeOfTheirTexts)
{
    // Changes the record in the main context without saving, so each case decides by calling
    // save() whether the change reaches the store.
    const auto set = [&](const char *uid, const char *key, const QVariant &value) {
        db.recordWithUid(QStringLiteral("DocumentSchema"), QString::fromLatin1(uid))
            ->setValue(QString::fromLatin1(key), value);
    };
    const auto save = [&] { db.main()->save(); };
    struct Case
    {
        const char *change;
        std::function<void()> apply;
        // Spelled differently from the stored text on purpose: grossdruck for Großdruck, CAFE for
        // Café, zwolf for Zwölf.
        const char *search;
        QSet<QString> uids;
    };
    // The cases build on one another and must keep their order. "The old title is gone" relies on
    // the title saved just before it, and "the unsaved title saved" writes what the previous case
    // left pending.
    const QList<Case> cases {
        {"a saved new title",
         [&] {
             set("p100", "title", QString::fromUtf8("Großdruck"));
             save();
         },
         "grossdruck",
         {"p100"}},
        {"the old title is gone", [] {}, "printer", {}},
        {"saved notes",
         [&] {
             set("p10050", "notes", QString::fromUtf8("Café"));
             save();
         },
         "CAFE",
         {"p10050"}},
        {"a title removed",
         [&] {
             set("p10050", "title", QVariant());
             save();
         },
         "toner",
         {}},
        {"an unsaved title",
         [&] { set("axb", "title", QString::fromUtf8("Zwölf")); },
         "zwolf",
         {"axb"}},
        {"the unsaved title saved", save, "zwolf", {"axb"}},
        {"a deleted document",
         [&] {
             // After this, rent is still found in the title of "phrase" and, through the category,
             // in "cat".
             db.main()->deleteObject(
                 db.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("rent")));
             save();
         },
         "rent",
         {"phrase", "cat"}},
        {"a title changed by sync",
         [&] {
             // A private context made from the main one stands in for sync: it changes the record
             // on its side, and vqSaveToParent() passes the change up. The case does not call
             // save() on the main context itself.
             const auto work = vqCreatePrivateContext(db.main());
             // The context's objects are used inside its own block, and the call returns when the
             // block is done, so the title is set before the save below.
             work->performAndWait([&] {
                 platform::FetchRequest request(QStringLiteral("DocumentSchema"));
                 request.setPredicate(P(u"uid == 'five'"));
                 work->fetch(request).front()->setValue(u"title", QStringLiteral("Espresso"));
             });
             // ASSERT leaves just this lambda, not the test, so the loop still goes on to the
             // search.
             ASSERT_TRUE(work->vqSaveToParent());
         },
         "espresso",
         {"five"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // The change comes before the builder is made, so both the lookup of records and the fetch
        // see the new state.
        c.apply();
        EXPECT_EQ(select(SearchPredicateBuilder(db.main()).predicate(QString::fromUtf8(c.search))),
                  c.uids);
    }
}

// Several spellings lead to one field: id and uid, or ca and $. For contacts, categories and tags
// the value is compared with the beginning of the title, so urg is enough for Urgent, and p:acme
// leaves out Zeta Acme.
TEST_F(SearchPredicateTest, DomainsAndShorthandsChooseTheFields)
{
    struct Case
    {
        const char *text;
        Predicate predicate;
    };
    const QList<Case> cases {
        {"id:01ab", P(u"uid BEGINSWITH[cd] '01ab'")},
        {"uid:01ab", P(u"uid BEGINSWITH[cd] '01ab'")},
        {"ca:rent", P(u"category == 'cat-rent'")},
        {"$rent", P(u"category == 'cat-rent'")},
        {"p:acme", P(u"contact IN %@", {QVariant(QVariantList {"c-acme", "c-acme2"})})},
        {"co:zeta", P(u"contact == 'c-zeta'")},
        {"tag:urg", P(u"tagsJson CONTAINS %@", {"\"tag-u\":true"})},
    };
    for (const Case &c : cases) {
        SearchPredicateBuilder builder(db.main());
        const std::optional<Predicate> predicate = builder.predicate(QString::fromUtf8(c.text));
        ASSERT_TRUE(predicate) << c.text;
        EXPECT_EQ(*predicate, c.predicate)
            << c.text << ": " << predicate->predicateFormat().toStdString();
    }
}

// Letters glued to a number are split off when the text has other words, so "rent 12abc" gives
// three pieces, but 12abc alone stays whole. After a word, an operator keeps the number that
// follows it as one piece, blank included; at the start of the text, "> 100" falls into two.
TEST(SearchTokenTest, PiecesAndTokens)
{
    struct Case
    {
        const char *text;
        QStringList pieces;
    };
    const QList<Case> cases {
        {"rent 12abc", {"rent", "12", "abc"}},
        {"12abc", {"12abc"}},
        {"> 100", {">", "100"}},
        {"rent >= 1.234,56", {"rent", ">= 1.234,56"}},
        {"\"rent due\" -x", {"\"rent due\"", "-x"}},
        {"co:\"acme trading\"", {"co:\"acme trading\""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vqSearchTokenTexts(QString::fromUtf8(c.text)), c.pieces) << c.text;

    // The # is shorthand for the domain "tag".
    const std::optional<SearchToken> quoted = SearchToken::parse(u"#\"abc\"");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->domain, QStringLiteral("tag"));
    EXPECT_EQ(quoted->value, QStringLiteral("\"abc\"")) << "a # before the quote keeps the quotes";
    // After a named domain the quotes are removed, and the token still does not count as a phrase.
    const std::optional<SearchToken> domainPhrase = SearchToken::parse(u"co:\"acme trading\"");
    ASSERT_TRUE(domainPhrase);
    EXPECT_EQ(domainPhrase->domain, QStringLiteral("co"));
    EXPECT_EQ(domainPhrase->value, QStringLiteral("acme trading"));
    EXPECT_FALSE(domainPhrase->isPhrase);
    // Operator and sign are read one after the other: >= first, then the minus, which also marks
    // the token as negated.
    const std::optional<SearchToken> compared = SearchToken::parse(u">=-5");
    ASSERT_TRUE(compared);
    EXPECT_EQ(compared->comparison, SearchToken::ComparisonOperator::greaterThanOrEqual);
    EXPECT_EQ(compared->sign, SearchToken::Sign::minus);
    EXPECT_TRUE(compared->isNegated);
    // A single = is no comparison operator, which fits =5 being searched as a range.
    EXPECT_EQ(SearchToken::comparisonFromRawValue(u"="), std::nullopt);
    EXPECT_EQ(SearchToken::signFromRawValue(u"*"), std::nullopt);
}

// Earlier points and apostrophes just group digits, so 1.234,56 reads as 1234.56 and 1'234.5 as
// 1234.5. A leading = and trailing letters are dropped, a minus is kept, and text without digits
// gives no number.
TEST(SearchTokenTest, NumbersReadWithTheLastPointAsDecimalPoint)
{
    struct Case
    {
        const char *value;
        std::optional<const char *> number;
    };
    const QList<Case> cases {
        {"1.234,56", "1234.56"}, {"1'234.5", "1234.5"}, {"100,00", "100.00"}, {"=5", "5"},
        {"12abc", "12"},         {"abc", std::nullopt}, {"-3", "-3"},
    };
    for (const Case &c : cases) {
        const std::optional<Decimal> number = vqSearchNumber(QString::fromLatin1(c.value));
        // Both sides must agree here, since the expected number is dereferenced as soon as one was
        // read.
        ASSERT_EQ(number.has_value(), c.number.has_value()) << c.value;
        if (number) {
            EXPECT_EQ(*number, *Decimal::fromString(std::string_view(*c.number))) << c.value;
        }
    }
}

// With no context there are no records to look up, so the contact term compares the computed title
// instead of listing uids.
TEST(SearchPredicateWithoutContextTest, RecordTermsCompareTheComputedTitles)
{
    const std::optional<Predicate> predicate
        = QKDataSearchPredicate::predicateFromSearch(QStringLiteral("@acme"));
    ASSERT_TRUE(predicate);
    EXPECT_EQ(*predicate, P(u"vqContactTitle BEGINSWITH[cd] 'acme'"));
    // Tags need a context: the default fields end with the category term.
    const std::optional<Predicate> plain
        = QKDataSearchPredicate::predicateFromSearch(QStringLiteral("rent"));
    ASSERT_TRUE(plain);
    // Five attributes, the contact and the category; of the eight default fields the tags are left
    // out.
    EXPECT_EQ(plain->subpredicates().size(), 7);
}

} // namespace
