/*
 * Tests the decisions behind the info panel: which rows it shows, what the footer offers, what a
 * confirm click means, what the debug text holds and how the kind segments change a document. The
 * fixture keeps a settings record and two documents in one context, receipt without a doctype and
 * typed with one. Tests change flags on these records and call the rule functions directly, with
 * no view involved. The segment test also checks what was written and saved, the others look at
 * returned values.
 */
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/json-reader.h"
#include "SidebarRight/Props/doctype-segment.h"
#include "SidebarRight/Props/info-debug-text.h"
#include "SidebarRight/Props/info-field-kind.h"
#include "SidebarRight/Props/info-footer-state.h"
#include "support/library-database.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Kind = InfoFieldKind;

class InfoPanelRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = SettingsSchema::vqSingleton(*db.main());
        receipt = DocumentSchema::vqNewDocument(*db.main());
        // The empty doctype is what makes this record a receipt. Setting it explicitly keeps the
        // tests independent of how a new document starts out.
        receipt->setDoctype(std::nullopt);
        typed = DocumentSchema::vqNewDocument(*db.main());
        typed->setVqIsDocument(true);
        db.main()->save();
        // Without a doctype, typed would be a second receipt and the comparisons between the two
        // kinds would mean nothing.
        ASSERT_TRUE(typed->doctype());
    }
    // Switches the ten optional rows by their setting names. Kind, date and gross have no switch
    // here, which is why a receipt still shows them after showAll(false).
    void showAll(bool on)
    {
        for (const char *key :
             {"sShowReference", "sShowTitle", "sShowTax", "sShowContact", "sShowCategory",
              "sShowTag", "sShowNotes", "sShowPayment", "sShowBank", "sShowID"})
            settings->setValue(QString::fromLatin1(key), on);
    }

    dbtest::LibraryDatabase db;
    std::shared_ptr<SettingsSchema> settings;
    std::shared_ptr<DocumentSchema> receipt;
    std::shared_ptr<DocumentSchema> typed;
};

TEST_F(InfoPanelRulesTest, RowsFollowSettingsAndDocumentKind)
{
    // The complete order for a receipt: ten switched rows plus kind, date and gross make 13. List
    // equality compares positions too, so a row that moves fails the test just like one that is
    // missing.
    const QList<Kind> all {Kind::inOutDoc, Kind::reference, Kind::title,   Kind::date,
                           Kind::gross,    Kind::taxValues, Kind::contact, Kind::category,
                           Kind::tags,     Kind::notes,     Kind::payment, Kind::bank,
                           Kind::id};
    showAll(true);
    EXPECT_EQ(vqInfoFieldKinds(*receipt, settings.get(), false), all);
    // A typed document shows no money: no gross, tax, payment or bank row.
    EXPECT_EQ(vqInfoFieldKinds(*typed, settings.get(), false),
              QList<Kind>({Kind::inOutDoc, Kind::reference, Kind::title, Kind::date, Kind::contact,
                           Kind::category, Kind::tags, Kind::notes, Kind::id}));
    // Without a settings record: kind, date, the gross of a receipt; debug last in debug mode.
    EXPECT_EQ(vqInfoFieldKinds(*receipt, nullptr, false),
              QList<Kind>({Kind::inOutDoc, Kind::date, Kind::gross}));
    EXPECT_EQ(vqInfoFieldKinds(*receipt, nullptr, true),
              QList<Kind>({Kind::inOutDoc, Kind::date, Kind::gross, Kind::debug}));
    EXPECT_EQ(vqInfoFieldKinds(*typed, nullptr, true),
              QList<Kind>({Kind::inOutDoc, Kind::date, Kind::debug}));
    // Debug stays last even behind the id row, which ends the list otherwise.
    EXPECT_EQ(vqInfoFieldKinds(*typed, settings.get(), true).last(), Kind::debug);

    // The tax row goes with its switch, and comes back right after the gross.
    showAll(false);
    settings->setSShowTax(true);
    EXPECT_EQ(vqInfoFieldKinds(*receipt, settings.get(), false),
              QList<Kind>({Kind::inOutDoc, Kind::date, Kind::gross, Kind::taxValues}));
    settings->setSShowTax(false);
    EXPECT_EQ(vqInfoFieldKinds(*receipt, settings.get(), false),
              QList<Kind>({Kind::inOutDoc, Kind::date, Kind::gross}));
}

TEST_F(InfoPanelRulesTest, FooterOffersBusyThenLockedThenOpenThenNothing)
{
    using Element = InfoFooterElement;
    // The rows follow the priority. Busy wins whatever the other values are. Next, a confirmed
    // document under mode 1 or 2 is locked and offers unlock. An unconfirmed one offers finalize
    // under mode 1 and confirm under mode 0. Confirmed under mode 0 leaves nothing to offer.
    const struct
    {
        bool busy, confirmed;
        qint16 mode;
        Element expected;
    } cases[] = {
        {true, true, 1, Element::busy},       {true, false, 0, Element::busy},
        {false, true, 1, Element::unlock},    {false, true, 2, Element::unlock},
        {false, false, 1, Element::finalize}, {false, false, 0, Element::confirm},
        {false, true, 0, Element::none},
    };
    for (const auto &test : cases) {
        // The cases share one receipt and one settings record, so all three inputs are set each
        // time; a leftover from the row before could change the result.
        receipt->setBusy(test.busy);
        receipt->setConfirmed(test.confirmed);
        settings->setSRevisionSafetyMode(test.mode);
        EXPECT_EQ(vqInfoFooterElement(*receipt, *settings), test.expected)
            << test.busy << test.confirmed << test.mode;
    }
}

TEST_F(InfoPanelRulesTest, OnlyConfirmAndPaidMarksPaid)
{
    using Element = InfoFooterElement;
    // Paid needs four things together: the confirm element, a receipt, payment being shown and the
    // option. The first row has them all, and each later row takes one away.
    const struct
    {
        Element element;
        bool typedDocument, showPayment, option;
        const char *text;
        bool paid;
    } cases[] = {
        {Element::confirm, false, true, true, "Confirm and Paid", true},
        {Element::confirm, false, true, false, "Confirm and Next", false},
        {Element::confirm, false, false, true, "Confirm and Next", false},
        {Element::confirm, true, true, true, "Confirm and Next", false},
        // Option over the finalize button confirms without paid.
        {Element::finalize, false, true, true, "gobd.finalize", false},
    };
    for (const auto &test : cases) {
        // Both branches name existing records of the same type, so the reference binds to the
        // record and nothing is copied.
        const auto &document = test.typedDocument ? *typed : *receipt;
        const InfoConfirmAction action
            = vqInfoConfirmAction(test.element, document, test.showPayment, test.option);
        EXPECT_EQ(action.textKey, QString::fromLatin1(test.text));
        EXPECT_EQ(action.paid, test.paid) << test.text;
    }
}

TEST_F(InfoPanelRulesTest, DebugTextHoldsNullsAndDateTexts)
{
    // No document gives an empty text, not an empty JSON object.
    EXPECT_EQ(vqInfoDebugText(nullptr), QString());
    receipt->setDate(std::nullopt);
    receipt->setTagsJson(std::nullopt);
    receipt->setTitle(QStringLiteral("a/b"));
    receipt->setPaymentDate(QDateTime(QDate(2024, 5, 3), QTime(22, 0), Qt::UTC));
    const QString text = vqInfoDebugText(receipt.get());
    // Unset values are written in two ways: missing tags become null, a missing date becomes an
    // empty string.
    EXPECT_TRUE(text.contains(QStringLiteral("\"tags\" : null"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"date\" : \"\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"title\" : \"a/b\""))); // slashes stay
    const auto parsed = vqJSONObjectFromString(text);
    ASSERT_TRUE(parsed);
    // Pins the number of keys, so adding or dropping a field in the debug text means changing this
    // count.
    EXPECT_EQ(parsed->size(), 22);
    // The date is set in UTC and expected with the offset +0000, so the zone of the machine
    // running the test must not show in the text.
    EXPECT_EQ(parsed->value(QStringLiteral("paymentDate")),
              QStringLiteral("2024-05-03 22:00:00 +0000"));
    EXPECT_EQ(parsed->value(QStringLiteral("_id")), receipt->uid().value());
    // Keys are sorted.
    EXPECT_LT(text.indexOf(QStringLiteral("\"X1_token\"")),
              text.indexOf(QStringLiteral("\"_id\"")));
    // The order is by character code: capital X (0x58) comes before the underscore (0x5F), and
    // that comes before small letters such as the a of amount.
    EXPECT_LT(text.indexOf(QStringLiteral("\"amount\"")), text.indexOf(QStringLiteral("\"tags\"")));

    // Stored JSON is nested as an object, so t1 can be read as a key inside tags. Text that does
    // not parse is written as null, which keeps the whole output valid JSON.
    receipt->setTagsJson(QStringLiteral("{\"t1\":true}"));
    receipt->setTaxDetailsJson(QStringLiteral("not json"));
    const auto again = vqJSONObjectFromString(vqInfoDebugText(receipt.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(QStringLiteral("tags")).toMap().value(QStringLiteral("t1")), true);
    EXPECT_TRUE(vqInfoDebugText(receipt.get()).contains(QStringLiteral("\"taxDetails\" : null")));
}

TEST_F(InfoPanelRulesTest, KindSegmentsChangeAndSaveTheDocument)
{
    // A typed document shows "document" even with its credit flag set.
    typed->setCredit(true);
    EXPECT_EQ(vqDoctypeSegment(*typed), DoctypeSegment::document);
    // Choosing debit removes both the doctype and the credit flag. The call saves by itself, so
    // the context has no changes left.
    ASSERT_TRUE(vqApplyDoctypeSegment(*typed, DoctypeSegment::debit));
    EXPECT_FALSE(typed->doctype());
    EXPECT_FALSE(typed->credit());
    EXPECT_FALSE(db.main()->hasChanges());

    // Starting from credit lets the later switch to document show that the flag survives.
    ASSERT_TRUE(vqApplyDoctypeSegment(*receipt, DoctypeSegment::credit));
    EXPECT_EQ(vqDoctypeSegment(*receipt), DoctypeSegment::credit);
    ASSERT_TRUE(vqApplyDoctypeSegment(*receipt, DoctypeSegment::document));
    EXPECT_TRUE(receipt->doctype());
    EXPECT_TRUE(receipt->credit()); // unchanged by the document kind

    // Mode 1 and the confirmed flag lock the receipt. Debit cleared the doctype of typed above, so
    // a doctype that is still set here shows the refused call wrote nothing.
    settings->setSRevisionSafetyMode(1);
    receipt->setConfirmed(true);
    db.main()->save();
    EXPECT_FALSE(vqApplyDoctypeSegment(*receipt, DoctypeSegment::debit));
    EXPECT_TRUE(receipt->doctype());
}

} // namespace
