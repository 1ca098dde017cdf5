/*
 * Checks which menu items of the document list are hidden, enabled or checked, and how sort fields
 * map to menu commands. The rules are static functions over an Input value holding library,
 * selection, clicked document and sort state, so no list or menu is needed. Tests build that value
 * with inputFor, adjust single fields and compare the answers case by case. Payment and revision
 * settings are not part of the input: they are changed on the fixture and reach the rules through
 * the library pointer. The last two tests tie the checked sort items to the field keys.
 */
#include "Database/Schema/document-schema.h"
#include "Lists/document-list-menu-rules.h"
#include "Lists/document-sort-fields.h"
#include "list-actions-test-support.h"

#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;
using Rules = QKDocumentListMenuRules;

namespace {

// Leaves canAdd and sortAscending at their defaults; a test that depends on them sets them on the
// returned value. A null clicked document means that the click hit no row.
Rules::Input inputFor(const ListLibrary &fixture, const Documents &selection,
                      const std::shared_ptr<DocumentSchema> &clicked = nullptr)
{
    Rules::Input input;
    input.library = fixture.library;
    input.selection = selection;
    input.clicked = clicked;
    input.sortField = QStringLiteral("date");
    return input;
}

} // namespace

TEST(DocumentListMenuRules, TrashItemsFollowWhereTheSelectionIs)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"live"}, {"trashed", {{"archived", true}}}});
    struct Case
    {
        Documents selection;
        bool trashHidden;
        bool restoreHidden;
    };
    // A live document brings up the trash item and an archived one the restore item, so a mixed
    // selection shows both and an empty one neither. Deleting permanently is hidden together with
    // restoring.
    const QList<Case> cases {
        {{}, true, true},
        {{docs[0]}, false, true},
        {{docs[1]}, true, false},
        {{docs[0], docs[1]}, false, false},
    };
    for (const Case &c : cases) {
        const Rules::Input input = inputFor(fixture, c.selection);
        EXPECT_EQ(Rules::hidden("doTrash:", input), c.trashHidden) << c.selection.size();
        EXPECT_EQ(Rules::hidden("doTrashRestore:", input), c.restoreHidden);
        EXPECT_EQ(Rules::hidden("doTrashDeletePermanently:", input), c.restoreHidden);
    }
    // No visibility rule exists for this command, and nullopt keeps that apart from an explicit
    // false.
    EXPECT_EQ(Rules::hidden("doFlag:", inputFor(fixture, {})), std::nullopt);
}

TEST(DocumentListMenuRules, PaymentAndRevisionSafetyHideTheirItems)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"a"}});
    const Rules::Input input = inputFor(fixture, docs);
    struct Case
    {
        bool showPayment;
        qint16 safety;
        bool confirmAndPaidHidden;
        bool mergeHidden;
    };
    // Only mode 1 hides merging here; modes 0 and 2 leave it visible. The same input is used
    // throughout, so the rules have to read the settings anew on each call.
    for (const Case &c : {Case {true, 0, false, false}, Case {false, 0, true, false},
                          Case {true, 1, false, true}, Case {true, 2, false, false}}) {
        fixture.settings()->setSShowPayment(c.showPayment);
        fixture.settings()->setSRevisionSafetyMode(c.safety);
        EXPECT_EQ(Rules::hidden("doConfirmAndPaid:", input), c.confirmAndPaidHidden);
        EXPECT_EQ(Rules::hidden("doMergeDocuments:", input), c.mergeHidden);
    }
    // A missing library counts as payments not shown, which hides the payment item, but does not
    // hide merging.
    Rules::Input withoutLibrary = input;
    withoutLibrary.library = nullptr;
    EXPECT_EQ(Rules::hidden("doConfirmAndPaid:", withoutLibrary), true);
    EXPECT_EQ(Rules::hidden("doMergeDocuments:", withoutLibrary), false);
}

TEST(DocumentListMenuRules, ItemsAreEnabledByTheSelection)
{
    ListLibrary fixture;
    // With payments shown, the payment rows below depend on the selection and not on this setting.
    fixture.settings()->setSShowPayment(true);
    // Each document differs in what it offers: the first alone has a file, the second alone is
    // confirmed and paid, the last two have a web and a file source.
    const Documents docs = fixture.list(
        {DocumentSpec("unconfirmed receipt", {}, pdfOfPages(1)),
         DocumentSpec("confirmed paid",
                      {{"confirmed", true}, {"paymentDate", QDateTime::currentDateTime()}}),
         DocumentSpec("web source", {{"urlString", "https://shop.example/1"}}),
         DocumentSpec("file source", {{"urlString", "file:///tmp/x.pdf"}})});
    struct Case
    {
        const char *command;
        Documents selection;
        bool enabled;
    };
    // One fitting document is enough: confirming is off for the confirmed document alone, but on
    // once the unconfirmed one joins it. Restore and print stay enabled with nothing selected, and
    // an unknown command is disabled.
    const QList<Case> cases {
        {"copy:", {}, false},
        {"copy:", {docs[1]}, true},
        {"doDuplicateEntry:", {}, false},
        {"doFlag:", {docs[2]}, true},
        {"doMenuOpenFiles:", {docs[1]}, false},
        {"doMenuOpenFiles:", {docs[1], docs[0]}, true},
        {"doMenuOpenOriginalFiles:", {docs[0]}, false},
        {"doMenuOpenOriginalSourceFiles:", {docs[2]}, true},
        {"doMenuOpenOriginalSourceFiles:", {docs[0]}, false},
        {"doMenuShowOriginalSourceFiles:", {docs[2]}, false},
        {"doMenuShowOriginalSourceFiles:", {docs[3]}, true},
        {"doConfirm:", {docs[1]}, false},
        {"doConfirm:", {docs[1], docs[0]}, true},
        {"doConfirmAndPaid:", {docs[0]}, true},
        {"doUnconfirm:", {docs[0]}, false},
        {"doUnconfirm:", {docs[1]}, true},
        {"doMenuPaid:", {docs[1]}, false},
        {"doMenuPaidToday:", {docs[0]}, true},
        {"doTrash:", {docs[1]}, true},
        {"doTrashRestore:", {}, true},
        {"doPrint:", {}, true},
        {"doNewEntry:", {}, false},
        {"doSomethingElse:", {docs[0]}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Rules::validate(c.command, inputFor(fixture, c.selection)).enabled, c.enabled)
            << c.command << " with " << c.selection.size();
    }
    // Adding an entry depends on canAdd and not on the selection, which is empty here.
    Rules::Input adding = inputFor(fixture, {});
    adding.canAdd = true;
    EXPECT_TRUE(Rules::validate("doNewEntry:", adding).enabled);
}

TEST(DocumentListMenuRules, LockedDocumentsDisableWhatWouldChangeThem)
{
    ListLibrary fixture;
    const Documents docs = fixture.list({{"locked", {{"confirmed", true}}}});
    // In mode 2 a confirmed document is locked. Kind, confirmation and trash are then refused,
    // while the flag can still be changed.
    fixture.settings()->setSRevisionSafetyMode(2);
    for (const char *command :
         {"doUnconfirm:", "doMenuCredit:", "doMenuDebit:", "doMenuDocument:", "doTrash:"})
        EXPECT_FALSE(Rules::validate(command, inputFor(fixture, docs)).enabled) << command;
    EXPECT_TRUE(Rules::validate("doFlag:", inputFor(fixture, docs)).enabled);
}

TEST(DocumentListMenuRules, MergeNeedsAnUnlockedClickedTargetAndAnotherFile)
{
    ListLibrary fixture;
    const Documents docs = fixture.list(
        {DocumentSpec("target", {}, pdfOfPages(1)), DocumentSpec("source", {}, pdfOfPages(1)),
         DocumentSpec("no file"), DocumentSpec("locked", {{"confirmed", true}}, pdfOfPages(1))});
    // Mode 2 locks the confirmed fourth document and leaves the other three open, so locked and
    // unlocked ones can be mixed in one selection.
    fixture.settings()->setSRevisionSafetyMode(2);
    struct Case
    {
        Documents selection;
        std::shared_ptr<DocumentSchema> clicked;
        bool enabled;
    };
    // The clicked document is the target and the remaining selected ones are the sources. At least
    // one source has to be unlocked and have a file.
    const QList<Case> cases {
        {{docs[0]}, docs[0], false}, // one selected
        {{docs[0], docs[1]}, nullptr, false}, // the click was below the rows
        {{docs[0], docs[1]}, docs[0], true},
        {{docs[0], docs[2]}, docs[0], false}, // the other has no file
        {{docs[0], docs[3]}, docs[0], false}, // the other is locked
        {{docs[3], docs[1]}, docs[3], false}, // the target is locked
        {{docs[1], docs[2]}, docs[0], false}, // the target is not among the selection
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rules::canMerge(inputFor(fixture, c.selection, c.clicked)), c.enabled);
    // The same pair and click are accepted in mode 2 above. Neither document is confirmed, so the
    // refusal comes from mode 1 itself.
    fixture.settings()->setSRevisionSafetyMode(1);
    EXPECT_FALSE(Rules::canMerge(inputFor(fixture, {docs[0], docs[1]}, docs[0])));
}

TEST(DocumentListMenuRules, SortItemsCheckOneFieldAndOneDirection)
{
    ListLibrary fixture;
    const QStringList fieldCommands {
        "doSortByDate:",     "doSortByPaymentDate:", "doSortByGross:",  "doSortByCurrency:",
        "doSortByProvider:", "doSortByCategory:",    "doSortByUpdated:"};
    // Covers a plain field, both spellings of the contact title, one spelling of the category
    // title, and an empty stored value.
    for (const char *text : {"gross", "vqContactTitle", "vqContact.title", "vqCategoryTitle", ""}) {
        const QString stored = QString::fromLatin1(text);
        for (const bool ascending : {true, false}) {
            Rules::Input input = inputFor(fixture, {});
            input.sortField = stored;
            input.sortAscending = ascending;
            QStringList checked;
            // The direction commands come last, so in the collected list the field command is
            // first and the direction command second.
            for (const QString &command :
                 fieldCommands + QStringList {"doSortAscending:", "doSortDescending:"}) {
                const Rules::ItemState state = Rules::validate(command, input);
                EXPECT_TRUE(state.enabled);
                // An unset state would mean that the item carries no check mark. The assertion
                // also protects the dereference that follows.
                ASSERT_TRUE(state.checked) << command.toStdString();
                if (*state.checked)
                    checked.append(command);
            }
            // Two checked items out of nine mean one field and one direction; an unrecognised
            // stored field would leave just the direction.
            ASSERT_EQ(checked.size(), 2) << stored.toStdString();
            EXPECT_EQ(checked.last(), ascending ? "doSortAscending:" : "doSortDescending:");
            // The checked field's command sets the field the list sorts by.
            EXPECT_EQ(QKDocumentSortFields::fieldForCommand(checked.first()),
                      QKDocumentSortFields::normalized(stored));
        }
    }
}

TEST(DocumentSortFields, EachFieldHasOneKey)
{
    struct Case
    {
        QString stored;
        QString key;
        bool localized;
    };
    // Older and newer spellings meet in one key: vqContactTitle becomes vqContact.title. An empty
    // value falls back to date, which is compared without localisation, as gross is.
    for (const Case &c : {Case {"vqContactTitle", "vqContact.title", true},
                          Case {"vqCategoryTitle", "vqCategory.title", true},
                          Case {"vqContact.title", "vqContact.title", true},
                          Case {"currencyCode", "currencyCode", true},
                          Case {"gross", "gross", false}, Case {"", "date", false}}) {
        EXPECT_EQ(QKDocumentSortFields::normalized(c.stored), c.key);
        EXPECT_EQ(QKDocumentSortFields::comparesLocalized(c.stored), c.localized);
        // A field's command sets exactly the key it is stored as.
        const auto command = QKDocumentSortFields::commandForField(c.stored);
        ASSERT_TRUE(command) << c.stored.toStdString();
        // The round trip ends at the normalized key and not at the stored spelling, so
        // vqCategoryTitle comes back as vqCategory.title.
        EXPECT_EQ(QKDocumentSortFields::fieldForCommand(*command), c.key);
    }
    // Direction commands name no field, so a caller has to handle the empty result.
    EXPECT_FALSE(QKDocumentSortFields::fieldForCommand("doSortAscending:"));
}
