/*
 * Checks the rules behind the gross, tax, contact, category and tag fields by calling their
 * functions on real records in a EUR library. The tests share one fixture class: document() gives
 * a saved record, tag() adds tags, and lock() turns on the safety mode and confirms the document.
 * A test fills the record, calls a rule, then looks at the returned value and at the record
 * itself. Edits to a locked document are expected to return false and leave the stored values
 * alone, so lock() comes after the values that must survive have been set.
 */
#include "Database/Schema/category-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Database/Schema/vq-rate-formatter.h"
#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Props/contact-field-rules.h"
#include "SidebarRight/Props/gross-field-rules.h"
#include "SidebarRight/Props/tag-field-rules.h"
#include "SidebarRight/Props/tax-values-rules.h"
#include "support/decimal-literal.h"
#include "support/locale-scope.h"

#include <gtest/gtest.h>

using banktest::BankLibrary;
using platform::Decimal;
using testsupport::dec;

namespace {

// GoogleTest builds a new FieldRules object for each TEST_F, so every test starts with its own
// BankLibrary.
class FieldRules : public ::testing::Test
{
protected:
    std::shared_ptr<DocumentSchema> document(const QString &uid = QStringLiteral("doc-1"))
    {
        auto doc = library.document(uid);
        library.save();
        return doc;
    }

    // Sets what these tests rely on for a lock, safety mode 1 and the confirmed flag, and saves.
    // Values a test wants on the locked document must be set before this call. A failing ASSERT
    // ends this helper but not the calling test.
    void lock(DocumentSchema &doc)
    {
        library.settings()->setSRevisionSafetyMode(1);
        doc.setConfirmed(true);
        library.save();
        ASSERT_TRUE(doc.vqIsLocked());
    }

    // The archived flag is set after the insert and then saved, so lookups see the tag in its
    // final state.
    std::shared_ptr<TagSchema> tag(const QString &uid, const QString &title, bool archived = false)
    {
        auto record = std::dynamic_pointer_cast<TagSchema>(library.db.insert(
            TagSchema::entityName.toString(), uid, {{QStringLiteral("title"), title}}));
        record->setArchived(archived);
        library.save();
        return record;
    }

    // EUR is the library's own currency, against which the gross row judges a document's code.
    BankLibrary library {QStringLiteral("EUR")};
};

TEST_F(FieldRules, GrossRowIsTallerForForeignOrMissingCurrency)
{
    auto doc = document();
    // A EUR document gets 57. USD and a missing code both get 83, which is 26 more, so null counts
    // as foreign and not as the library's currency.
    const std::pair<std::optional<QString>, int> cases[]
        = {{QStringLiteral("EUR"), 57}, {QStringLiteral("USD"), 83}, {std::nullopt, 83}};
    for (const auto &[currency, height] : cases) {
        doc->setCurrencyCode(currency);
        EXPECT_EQ(grossfield::rowHeight(*doc), height)
            << currency.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST_F(FieldRules, TypedConvertedAmountSetsTheRateAndClearsItsDate)
{
    auto doc = document();
    const QDateTime rateDay(QDate(2026, 1, 5), QTime(0, 0));
    struct Case
    {
        const char *gross;
        const char *amount;
        std::optional<const char *> rate; // none: unchanged
    };
    // The rate is the amount divided by the gross: 91.50 / 100 = 0.915. A zero or negative gross,
    // or a zero amount, gives no rate, so the call returns false and both the old rate and its
    // date stay.
    const Case cases[] = {
        {"100", "91.50", "0.915"},
        {"0", "91.50", std::nullopt},
        {"-100", "91.50", std::nullopt},
        {"100", "0", std::nullopt},
    };
    for (const Case &c : cases) {
        // Set again for every case, because the first one replaces the rate and clears the date.
        doc->setExchangeRate(dec("1.1"));
        doc->setExchangeRateDate(rateDay);
        doc->setGross(dec(c.gross));
        doc->setAmount(dec(c.amount));
        EXPECT_EQ(grossfield::setRateFromTypedAmount(*doc), c.rate.has_value()) << c.gross;
        EXPECT_EQ(doc->exchangeRate(), dec(c.rate.value_or("1.1"))) << c.gross;
        EXPECT_EQ(doc->exchangeRateDate(), c.rate ? std::nullopt : std::optional(rateDay));
    }

    // The same amounts gave 0.915 above, so it is the lock that makes this call fail. The rate is
    // still 1.1 from the last case of the loop, which changed nothing.
    doc->setGross(dec("100"));
    doc->setAmount(dec("91.50"));
    lock(*doc);
    EXPECT_FALSE(grossfield::setRateFromTypedAmount(*doc));
    EXPECT_EQ(doc->exchangeRate(), dec("1.1"));
}

TEST_F(FieldRules, TaxRowsTitlesAndHeights)
{
    // A thin space (U+2009) stands between the number and the sign, and the number gets no padding
    // decimals.
    EXPECT_EQ(taxfield::rateTitle(dec("19")), QStringLiteral("19\u2009%"));
    EXPECT_EQ(taxfield::rateTitle(dec("7.7")), QStringLiteral("7.7\u2009%"));
    // The height is the row height times the number of rates, plus 63: two rates at 24 give 48 +
    // 63 = 111. The count is capped at 100, so 101 and 500 rates both give 2463, and an empty list
    // still takes the 63.
    const std::pair<qsizetype, int> cases[]
        = {{2, 2 * 24 + 63}, {0, 63}, {100, 2400 + 63}, {101, 2400 + 63}, {500, 2400 + 63}};
    for (const auto &[rates, height] : cases)
        EXPECT_EQ(taxfield::fieldHeight(24, rates), height) << rates;
}

TEST_F(FieldRules, TaxAmountsAreWrittenPerRateAndSummed)
{
    auto doc = document();
    const QList<Decimal> rates {dec("19"), dec("7")};
    doc->vqSetTaxDetailWithPercent(7, dec("0.70"));
    doc->vqSetTaxDetailWithPercent(16, dec("5")); // a rate no longer configured
    doc->vqTaxUpdateSum();

    // The lookup goes by the rates passed in: 16 % is not in the list and 19 % has no detail yet,
    // so the map holds the 7 % entry alone.
    QMap<QString, Decimal> shown = taxfield::storedAmounts(*doc, rates);
    EXPECT_EQ(shown, (QMap<QString, Decimal> {{taxRateKey(7), dec("0.70")}}));
    shown.insert(taxRateKey(19), dec("1.90"));
    // Rates outside the list are left untouched, and the sum is formed over all details: 1.90 +
    // 0.70 + 5 = 7.60.
    ASSERT_TRUE(taxfield::writeAmounts(*doc, rates, shown));
    EXPECT_EQ(doc->taxForRate(19), dec("1.90"));
    EXPECT_EQ(doc->taxForRate(7), dec("0.70"));
    EXPECT_EQ(doc->tax(), dec("7.60")); // the old rate's detail still counts

    shown.remove(taxRateKey(19)); // a cleared field
    // A configured rate that is missing from the map loses its detail instead of keeping it: 7.60
    // - 1.90 = 5.70.
    ASSERT_TRUE(taxfield::writeAmounts(*doc, rates, shown));
    EXPECT_EQ(doc->taxForRate(19), std::nullopt);
    EXPECT_EQ(doc->tax(), dec("5.70"));
}

TEST_F(FieldRules, QuickSetGivesTheWholeTaxToOneRate)
{
    auto doc = document();
    const QList<Decimal> rates {dec("19"), dec("7")};
    // The tax is contained in the gross: 107 - 107 / 1.07 = 7. The last argument of quickSet is an
    // index into rates, so 1 picks 7 %, and the detail seeded for 19 % has to disappear.
    doc->setGross(dec("107.00"));
    doc->vqSetTaxDetailWithPercent(19, dec("3"));
    doc->vqTaxUpdateSum();
    ASSERT_TRUE(taxfield::quickSet(*doc, rates, 1));
    EXPECT_EQ(doc->vqTaxDetailsList().size(), 1u);
    EXPECT_EQ(doc->taxForRate(7), dec("7"));
    EXPECT_EQ(doc->tax(), dec("7"));

    // Index 0 picks 19 %: 10 - 10 / 1.19 = 1.5966, rounded to 1.60.
    doc->setGross(dec("10"));
    ASSERT_TRUE(taxfield::quickSet(*doc, rates, 0));
    EXPECT_EQ(doc->tax(), dec("1.60")); // 1.596… in cents

    // Two rates allow the indexes 0 and 1. An index outside that range is refused, and so is a
    // document without a gross.
    EXPECT_FALSE(taxfield::quickSet(*doc, rates, 2));
    EXPECT_FALSE(taxfield::quickSet(*doc, rates, -1));
    doc->setGross(std::nullopt);
    EXPECT_FALSE(taxfield::quickSet(*doc, rates, 0));
}

TEST_F(FieldRules, LockedDocumentsKeepTheirTax)
{
    auto doc = document();
    const QList<Decimal> rates {dec("19"), dec("7")};
    doc->setGross(dec("107"));
    doc->vqSetTaxDetailWithPercent(19, dec("3"));
    doc->vqTaxUpdateSum();
    // Unlocked, quickSet would replace the 3 by 7, and the empty map would remove the 19 % detail.
    lock(*doc);
    EXPECT_FALSE(taxfield::quickSet(*doc, rates, 1));
    EXPECT_FALSE(taxfield::writeAmounts(*doc, rates, {}));
    EXPECT_EQ(doc->taxForRate(19), dec("3"));
    EXPECT_EQ(doc->tax(), dec("3"));
}

TEST_F(FieldRules, ContactTitlesMatchIgnoringCaseAndAccents)
{
    auto existing
        = library.contact(QStringLiteral("contact-m"), QStringLiteral("Müller"), std::nullopt);
    auto doc = document();
    // Spaces and the tab are trimmed before comparing. The match links the existing contact, so
    // the title read back is the record's own spelling and not the typed one.
    ASSERT_TRUE(contactfield::applyContactText(*doc, QStringLiteral("  müller\t")));
    EXPECT_EQ(doc->contact(), existing->uid());
    EXPECT_EQ(doc->vqContactTitle(), QStringLiteral("Müller"));

    // No contact has this title, so a new one is made and linked.
    ASSERT_TRUE(contactfield::applyContactText(*doc, QStringLiteral("Neue Firma")));
    ASSERT_TRUE(doc->vqContact());
    EXPECT_NE(doc->contact(), existing->uid());
    EXPECT_EQ(doc->vqContactTitle(), QStringLiteral("Neue Firma"));

    // Blank text removes the contact and counts as a successful edit, hence true.
    ASSERT_TRUE(contactfield::applyContactText(*doc, QStringLiteral("   ")));
    EXPECT_EQ(doc->contact(), std::nullopt);
}

TEST_F(FieldRules, EmptyCategoryKeepsAndTypedCategoryAssigns)
{
    auto doc = document();
    ASSERT_TRUE(contactfield::applyCategoryText(*doc, QStringLiteral("Travel")));
    const std::optional<QString> travel = doc->category();
    ASSERT_TRUE(travel);
    EXPECT_EQ(doc->vqCategoryTitle(), QStringLiteral("Travel"));
    // Blank text is ignored here, whereas applyContactText would have cleared the contact.
    EXPECT_FALSE(contactfield::applyCategoryText(*doc, QStringLiteral("  ")));
    EXPECT_EQ(doc->category(), travel);
    ASSERT_TRUE(contactfield::applyCategoryText(*doc, QStringLiteral("TRAVEL")));
    EXPECT_EQ(doc->category(), travel); // the same record, not a second one

    lock(*doc);
    EXPECT_FALSE(contactfield::applyCategoryText(*doc, QStringLiteral("Office")));
    EXPECT_FALSE(contactfield::applyContactText(*doc, QStringLiteral("Someone")));
    // Clearing is an edit too, so the lock has to refuse empty text as well as a new name.
    EXPECT_FALSE(contactfield::applyContactText(*doc, QString()));
    EXPECT_EQ(doc->category(), travel);
}

TEST_F(FieldRules, TagCompletionIsAPrefixOfAnyCaseAmongLiveTags)
{
    // The expected order depends on the locale's collation, so the test fixes German.
    const testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    tag(QStringLiteral("tag-1"), QStringLiteral("Travel"));
    tag(QStringLiteral("tag-2"), QStringLiteral("trains"));
    tag(QStringLiteral("tag-3"), QStringLiteral("TRUCK"));
    tag(QStringLiteral("tag-4"), QStringLiteral("tram"), true); // archived
    tag(QStringLiteral("tag-5"), QStringLiteral("Office"));
    auto doc = document();
    // Sorting does not put capitals first: trains comes before Travel because i precedes v.
    EXPECT_EQ(tagfield::completions(*doc, QStringLiteral("tr")),
              (QStringList {QStringLiteral("trains"), QStringLiteral("Travel"),
                            QStringLiteral("TRUCK")}));
    // À folds to a, so the prefix is tra and TRUCK drops out.
    EXPECT_EQ(tagfield::completions(*doc, QStringLiteral("TRÀ")),
              (QStringList {QStringLiteral("trains"), QStringLiteral("Travel")}));
    EXPECT_TRUE(tagfield::completions(*doc, QStringLiteral("x")).isEmpty());
}

TEST_F(FieldRules, TypedTagsMatchExactlyAndNewOnesAreMade)
{
    const testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto travel = tag(QStringLiteral("tag-t"), QStringLiteral("Travel"));
    auto doc = document();
    // Unlike completion, this lookup respects case: Travel finds the existing record and travel
    // makes a new one. The blank title is skipped and the repeated Travel adds nothing, so four
    // titles give two tags, in the order first typed.
    const auto tags = tagfield::tagsForTitles(*doc,
                                              {QStringLiteral("Travel"), QStringLiteral("travel"),
                                               QStringLiteral(" "), QStringLiteral("Travel")});
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->uid(), travel->uid());
    EXPECT_NE(tags[1]->uid(), travel->uid());
    EXPECT_EQ(tags[1]->title(), QStringLiteral("travel"));
    doc->setVqTags(tags);
    library.save();
    // Titles come back sorted, with lower case first when two differ in case alone, so travel
    // leads although Travel was assigned first.
    EXPECT_EQ(tagfield::titlesOfTags(doc->vqTags()),
              (QStringList {QStringLiteral("travel"), QStringLiteral("Travel")}));
}

TEST_F(FieldRules, TagsLandInTheDocumentsOwnLibrary)
{
    BankLibrary other;
    auto foreignTag = std::dynamic_pointer_cast<TagSchema>(
        other.db.insert(TagSchema::entityName.toString(), QStringLiteral("tag-other"),
                        {{QStringLiteral("title"), QStringLiteral("Shared")}}));
    other.save();
    auto doc = document();
    EXPECT_TRUE(tagfield::completions(*doc, QStringLiteral("Sh")).isEmpty());
    // The tag is looked up and made in the document's own context. Reusing the foreign record
    // would link objects of two different contexts.
    const auto tags = tagfield::tagsForTitles(*doc, {QStringLiteral("Shared")});
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_NE(tags[0]->uid(), foreignTag->uid());
    EXPECT_EQ(tags[0]->managedObjectContext(), library.db.main().get());
}

TEST_F(FieldRules, TagTitlesLeaveOutEmptyOnesAndSortInTheLocale)
{
    const testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto a = tag(QStringLiteral("tag-a"), QStringLiteral("zebra"));
    auto b = tag(QStringLiteral("tag-b"), QString());
    auto c = tag(QStringLiteral("tag-c"), QStringLiteral("Äpfel"));
    auto d = tag(QStringLiteral("tag-d"), QStringLiteral("apples"));
    // The empty title and the null pointer are skipped. German collation sorts Ä with A, so Äpfel
    // precedes apples (f before p), while by character code it would come after zebra.
    EXPECT_EQ(
        tagfield::titlesOfTags({a, b, c, nullptr, d}),
        (QStringList {QStringLiteral("Äpfel"), QStringLiteral("apples"), QStringLiteral("zebra")}));
}

} // namespace
