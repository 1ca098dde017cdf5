/*
 * Checks the actions that change the state of selected documents: confirming, paying, flagging and
 * changing the kind. Each test fills a ListLibrary, selects documents and calls an action with
 * fixture.host, then reads the result from the documents themselves. Confirming does the most: it
 * takes numbers from a counter in the settings, may set the payment date, and moves the host's
 * selection on. Order therefore matters, both of the selection and of repeated calls.
 */
#include "Database/Schema/document-schema.h"
#include "Lists/document-state-actions.h"
#include "list-actions-test-support.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;

namespace {

// Payment dates are compared as the start of a day, so the dates given to the documents have the
// same form.
const QDateTime march3 = QDate(2026, 3, 3).startOfDay();
const QDateTime march9 = QDate(2026, 3, 9).startOfDay();

// Lists the references in the order of the documents passed, not of the selection. A document
// without one appears as a dash.
QStringList referencesOf(const Documents &documents)
{
    QStringList names;
    for (const auto &document : documents)
        names.append(document->name().value_or(QStringLiteral("-")));
    return names;
}

} // namespace

TEST(DocumentStateActions, ConfirmNumbersTheSelectionInItsOrderAndKeepsAnExistingReference)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"A"}, {"B"}, {"C"}, {"D", {{"name", "R-7"}}}});
    fixture.settings()->setSShowReference(true);
    fixture.settings()->setSReferenceCounter(41);
    fixture.select({docs[2], docs[3], docs[0], docs[1]});

    QKDocumentStateActions::confirm(fixture.host, false);

    // The selection runs C, D, A, B and the counter starts at 41. C takes 41, D keeps R-7 without
    // using up a number, A takes 42 and B 43, which leaves the counter at 44.
    EXPECT_EQ(referencesOf(docs), (QStringList {"42", "43", "41", "R-7"}));
    EXPECT_EQ(fixture.settings()->sReferenceCounter(), 44);
    for (const auto &document : docs)
        EXPECT_TRUE(document->confirmed());
    // An edit in progress has to be ended at least once; how often is left open.
    EXPECT_GE(fixture.host.editingEnded, 1);
}

TEST(DocumentStateActions, ConfirmWithoutReferencesInUseNumbersNothing)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"A"}, {"B"}});
    fixture.settings()->setSShowReference(false);
    fixture.settings()->setSReferenceCounter(5);
    fixture.select(docs);
    QKDocumentStateActions::confirm(fixture.host, false);
    // The counter must stay put as well, or numbers would be lost while references are not in use.
    EXPECT_EQ(referencesOf(docs), (QStringList {"-", "-"}));
    EXPECT_EQ(fixture.settings()->sReferenceCounter(), 5);
}

TEST(DocumentStateActions, ConfirmAndPaidTakesTheDateElseTodayAndNeverOverwrites)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"dated", {{"date", march3}}},
                                         {"undated"},
                                         {"paid", {{"date", march3}, {"paymentDate", march9}}}});
    fixture.select(docs);
    // The second argument asks for payment too. The first document takes its own date, the undated
    // one takes today, and the last keeps March 9 although its document date is March 3.
    QKDocumentStateActions::confirm(fixture.host, true);
    EXPECT_EQ(docs[0]->paymentDate(), march3);
    EXPECT_EQ(docs[1]->paymentDate(), QDate::currentDate().startOfDay());
    EXPECT_EQ(docs[2]->paymentDate(), march9);
}

TEST(DocumentStateActions, OptionMarksPaidOnlyWhilePaymentsAreShown)
{
    ListLibrary fixture;
    struct Case
    {
        bool showPayment;
        bool option;
        bool paid;
    };
    // All four combinations: the option counts only while the setting shows payments.
    for (const Case &c : {Case {true, true, true}, Case {true, false, false},
                          Case {false, true, false}, Case {false, false, false}}) {
        fixture.settings()->setSShowPayment(c.showPayment);
        EXPECT_EQ(QKDocumentStateActions::confirmMarksPaid(fixture.library.get(), c.option), c.paid)
            << c.showPayment << c.option;
    }
    // Without a library there is no setting to read, and the answer is no even with the option
    // held.
    EXPECT_FALSE(QKDocumentStateActions::confirmMarksPaid(nullptr, true));
}

TEST(DocumentStateActions, TheSelectionMovesToTheNextUnconfirmedAndWraps)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"u0"}, {"c1", {{"confirmed", true}}}, {"u2"}, {"u3"}});
    // Below the confirmed one first.
    fixture.select({docs[2]});
    QKDocumentStateActions::confirm(fixture.host, false);
    // From u2 the search goes downwards and finds u3; u0 is unconfirmed too, but lies above.
    ASSERT_EQ(fixture.host.selection, Documents {docs[3]});
    // None below: from the top.
    QKDocumentStateActions::confirm(fixture.host, false);
    ASSERT_EQ(fixture.host.selection, Documents {docs[0]});
    // The last one: every listed document confirmed, the selection stays.
    QKDocumentStateActions::confirm(fixture.host, false);
    EXPECT_EQ(fixture.host.selection, Documents {docs[0]});
    // Nothing selected: nothing confirmed, nothing selected.
    docs[3]->setConfirmed(false);
    fixture.select({});
    // Read after the selection was emptied, so a change counted for that step does not disturb the
    // comparison.
    const int changes = fixture.host.selectionChanges;
    QKDocumentStateActions::confirm(fixture.host, false);
    EXPECT_EQ(fixture.host.selectionChanges, changes);
    EXPECT_FALSE(docs[3]->confirmed());
}

TEST(DocumentStateActions, LockedDocumentsKeepConfirmationAndKindButTakeFlagAndPayment)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {{"locked", {{"confirmed", true}, {"date", march3}}}, {"open", {{"date", march3}}}});
    // The mode is set after the documents exist and locks the confirmed one at once, which the
    // next line makes sure of.
    fixture.settings()->setSRevisionSafetyMode(2);
    ASSERT_TRUE(docs[0]->vqIsLocked());
    fixture.select(docs);

    QKDocumentStateActions::unconfirm(fixture.host);
    EXPECT_TRUE(docs[0]->confirmed());
    // Both documents are selected, so one call shows the difference: the locked one stays a
    // receipt and the open one becomes a plain document.
    QKDocumentStateActions::setKind(fixture.host, QKDocumentStateActions::Kind::document);
    EXPECT_TRUE(docs[0]->vqReadIsReceipt());
    EXPECT_FALSE(docs[1]->vqReadIsReceipt());
    QKDocumentStateActions::flag(fixture.host);
    EXPECT_TRUE(docs[0]->star());
    // False takes the document's own date as payment date, true takes today.
    QKDocumentStateActions::markPaid(fixture.host, false);
    EXPECT_EQ(docs[0]->paymentDate(), march3);
}

TEST(DocumentStateActions, FlagTogglesEachDocumentAndPaidLeavesUndatedUnpaid)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"starred", {{"star", true}}}, {"plain"}, {"undated"}});
    fixture.select({docs[0], docs[1]});
    // Each document is toggled by itself, so a mixed selection stays mixed with the flags swapped.
    QKDocumentStateActions::flag(fixture.host);
    EXPECT_FALSE(docs[0]->star());
    EXPECT_TRUE(docs[1]->star());

    fixture.select({docs[2]});
    QKDocumentStateActions::markPaid(fixture.host, false);
    // Without a document date there is nothing to take over, so the document stays unpaid until
    // today is asked for.
    EXPECT_FALSE(docs[2]->paymentDate());
    QKDocumentStateActions::markPaid(fixture.host, true);
    EXPECT_EQ(docs[2]->paymentDate(), QDate::currentDate().startOfDay());
}

TEST(DocumentStateActions, DebitMakesAPlainDocumentAReceipt)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"plain", {{"credit", true}}}});
    fixture.select(docs);
    QKDocumentStateActions::setKind(fixture.host, QKDocumentStateActions::Kind::document);
    // Makes sure the document has left the receipt kind, as the later check would otherwise pass
    // without debit changing it.
    ASSERT_TRUE(docs[0]->vqIsDocument());
    QKDocumentStateActions::setKind(fixture.host, QKDocumentStateActions::Kind::debit);
    EXPECT_TRUE(docs[0]->vqReadIsReceipt());
    // The document started with credit set, so debit has to clear that as well as change the kind.
    EXPECT_FALSE(docs[0]->credit());
}
