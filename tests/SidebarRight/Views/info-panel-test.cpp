/*
 * Drives the info panel through its real widgets and checks which rows it builds from settings and
 * document, what its footer offers as the document's state changes, and how rows are stacked,
 * focused and measured. The fixture supplies the library, settings, window and panel; a test
 * prepares them, opens a receipt with show() and reads the widgets back. Changes made after show()
 * reach the panel in two ways: by setting a value and calling settle(), or by a notification sent
 * with post(). Two tests compare row controller pointers, because a rebuild makes new controllers
 * while an update in place keeps the old ones.
 */
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Props/Views/info-date.h"
#include "SidebarRight/Props/Views/info-reference.h"
#include "SidebarRight/Props/Views/qk-info-contact.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "SidebarRight/Props/Views/qk-info-notes.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-tax-values.h"
#include "SidebarRight/Views/qk-unlock-popover-view.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"
#include "info-panel-fixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>

namespace {

using infotest::InfoPanelFixture;

// Adds nothing to the fixture; the local name puts the tests below in the InfoPanel suite.
class InfoPanel : public InfoPanelFixture
{
};

// Sets the ten row switches to one value, so that a test does not depend on the defaults. The rows
// for in/out, date and gross have no switch here and follow other rules.
void setSwitches(SettingsSchema &settings, bool on)
{
    for (const char *key :
         {"sShowReference", "sShowTitle", "sShowTax", "sShowContact", "sShowCategory", "sShowTag",
          "sShowNotes", "sShowPayment", "sShowBank", "sShowID"})
        settings.setValue(QString::fromLatin1(key), on);
}

TEST_F(InfoPanel, RowsFollowTheSettingsAndTheDocumentKind)
{
    setSwitches(*settings, true);
    const auto receipt = openReceipt();
    show(receipt);
    // Every row, in display order.
    EXPECT_EQ(fieldClasses(),
              QStringList({"QKInfoInOutDoc", "InfoReference", "QKInfoTitle", "InfoDate",
                           "QKInfoGross", "QKInfoTaxValues", "QKInfoContact", "QKInfoCategory",
                           "QKInfoTags", "QKInfoNotes", "InfoPayment", "QKInfoBank", "QKInfoID"}));
    // Making it a document of a type drops the money rows at once.
    receipt->setVqIsDocument(true);
    // No notification is posted here: changing the document's kind is enough for the panel to
    // renew its rows.
    settle();
    // Thirteen rows become nine. Gross, tax values, payment and bank go although the switches for
    // tax, payment and bank are still on, so the document's kind outranks the settings.
    EXPECT_EQ(
        fieldClasses(),
        QStringList({"QKInfoInOutDoc", "InfoReference", "QKInfoTitle", "InfoDate", "QKInfoContact",
                     "QKInfoCategory", "QKInfoTags", "QKInfoNotes", "QKInfoID"}));
    // The document is still of the other kind, so gross is gone already. Of the nine rows left,
    // the seven with a switch disappear, and in/out and date stay.
    setSwitches(*settings, false);
    post(NotificationName::vqShouldUpdateView);
    EXPECT_EQ(fieldClasses(), QStringList({"QKInfoInOutDoc", "InfoDate"}));
}

// An import notification may carry the uid directly in its user info or in a map under objectKey.
// Both forms rebuild the rows when the uid is that of the shown document; other input leaves them
// alone.
TEST_F(InfoPanel, ImportNotificationRebuildsOnlyForTheShownDocument)
{
    const auto shown = openReceipt(0);
    const auto other = openReceipt(1);
    show(shown);
    // The malformed cases matter as much as the foreign uid: a missing key, a text where the map
    // belongs and a number in place of the uid must neither rebuild nor crash.
    const struct
    {
        const char *label;
        QVariantMap userInfo;
        bool rebuilds;
    } cases[] = {
        {"other uid", {{"docUID", other->uid().value()}, {"session", QVariant()}}, false},
        {"no key", {{"session", QVariant()}}, false},
        {"no dictionary", {{NotificationName::objectKey, QStringLiteral("x")}}, false},
        {"no text", {{"docUID", 17}}, false},
        {"shown uid", {{"docUID", shown->uid().value()}, {"session", QVariant()}}, true},
        {"shown uid as object",
         {{NotificationName::objectKey, QVariantMap {{"docUID", shown->uid().value()}}}},
         true},
    };
    for (const auto &test : cases) {
        // Read anew for each case, since a rebuild replaces the row. QPointer turns null if the
        // old row is deleted, so a new row allocated at the same address still counts as a change.
        const QPointer<VqViewControllerBase> before
            = panel->listedView()->viewControllers().first();
        post(NotificationName::vqDidImportItem, test.userInfo);
        EXPECT_EQ(panel->listedView()->viewControllers().first() != before.data(), test.rebuilds)
            << test.label;
    }
}

// The same row pointers before and after the mode change show that the rows were left in place, so
// a field being edited is not replaced under the user.
TEST_F(InfoPanel, RevisionSafetyChangeRenewsOnlyTheFooter)
{
    const auto document = openReceipt();
    document->setConfirmed(true);
    settings->setSRevisionSafetyMode(0);
    vqSaveAndHandleError(*library->mainContext());
    show(document);
    // Confirmed in mode 0 gives the footer no element. The switch to mode 1 below turns this same
    // document into one that has to be unlocked.
    EXPECT_EQ(footer()->element(), InfoFooterElement::none);
    const QList<VqViewControllerBase *> fields = panel->listedView()->viewControllers();

    settings->setSRevisionSafetyMode(1);
    post(NotificationName::vqDidChangeRevisionSafetyMode);
    EXPECT_EQ(footer()->element(), InfoFooterElement::unlock);
    EXPECT_TRUE(footer()->unlockButton()->isVisible());
    EXPECT_EQ(panel->listedView()->viewControllers(), fields);
}

// Takes one document through open in mode 0, busy, open in mode 1 and confirmed in mode 1. Each
// step builds on the state left by the one before, so their order matters.
TEST_F(InfoPanel, FooterFollowsBusyLockedOpenAndConfirmed)
{
    const auto document = openReceipt();
    settings->setSShowPayment(true);
    settings->setSRevisionSafetyMode(0);
    show(document);
    EXPECT_EQ(footer()->confirmButton()->text(), QStringLiteral("Confirm and Next"));
    // Busy replaces the confirm button with the progress bar; the button has to come back once the
    // flag is cleared.
    document->setBusy(true);
    settle();
    EXPECT_TRUE(footer()->progress()->isVisible());
    EXPECT_FALSE(footer()->confirmButton()->isVisible());
    document->setBusy(false);
    // Unlike the revision safety test above, this one posts no notification: settle() alone has to
    // bring the new mode into the button's text.
    settings->setSRevisionSafetyMode(1);
    settle();
    EXPECT_EQ(footer()->confirmButton()->text(), QStringLiteral("Finalize"));
    document->setConfirmed(true);
    settle();
    // element() tells what the footer has decided on, while the isVisible() checks show that its
    // widgets follow that decision.
    EXPECT_EQ(footer()->element(), InfoFooterElement::unlock);
    EXPECT_TRUE(footer()->isVisible());
    EXPECT_TRUE(footer()->unlockButton()->isVisible());
    EXPECT_FALSE(footer()->confirmButton()->isVisible());
}

// Without revision safety a confirmed document has no button in the footer; the footer says
// that it is confirmed, and stops saying so when it no longer is.
TEST_F(InfoPanel, ConfirmedStateReadsWithoutRevisionSafety)
{
    const auto document = openReceipt();
    settings->setSRevisionSafetyMode(0);
    show(document);
    EXPECT_FALSE(footer()->confirmedLabel()->isVisible());
    document->setConfirmed(true);
    settle();
    // The confirmed label is not an element of its own: element() is none while the label shows,
    // so the label has to be checked directly.
    EXPECT_EQ(footer()->element(), InfoFooterElement::none);
    EXPECT_TRUE(footer()->confirmedLabel()->isVisible());
    EXPECT_TRUE(footer()->confirmedLabel()->text().contains(QStringLiteral("Confirmed")));
    document->setConfirmed(false);
    settle();
    EXPECT_FALSE(footer()->confirmedLabel()->isVisible());
    EXPECT_TRUE(footer()->confirmButton()->isVisible());
}

// Qt::Key_Alt is the Option key here. Pressing it changes the button's text before there is a
// click, and releasing it changes the text back.
TEST_F(InfoPanel, OptionKeyTurnsConfirmIntoConfirmAndPaid)
{
    const auto document = openReceipt();
    settings->setSShowPayment(true);
    settings->setSRevisionSafetyMode(0);
    show(document);
    QPushButton *confirm = footer()->confirmButton();
    QTest::keyPress(confirm, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm and Paid"));
    // Alt is still held, so this click must send doConfirmAndPaid:, while the click after the
    // release sends doConfirm:. list.received keeps the order of the two.
    QTest::mouseClick(confirm, Qt::LeftButton, Qt::AltModifier);
    QTest::keyRelease(confirm, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm and Next"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(list.received, QStringList({"doConfirmAndPaid:", "doConfirm:"}));

    // Option over the finalize button confirms without paid.
    list.received.clear();
    settings->setSRevisionSafetyMode(1);
    settle();
    QTest::keyPress(confirm, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(confirm->text(), QStringLiteral("Finalize"));
    QTest::mouseClick(confirm, Qt::LeftButton, Qt::AltModifier);
    QTest::keyRelease(confirm, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(list.received, QStringList({"doConfirm:"}));
}

// Unlocking takes two steps, the footer's button and then the button inside the popover. Closing
// the popover with Escape must leave the document as it was.
TEST_F(InfoPanel, UnlockThroughThePopoverOnly)
{
    const auto document = openReceipt();
    document->setConfirmed(true);
    settings->setSRevisionSafetyMode(1);
    // Saving here leaves no pending changes in the context, so the hasChanges() check at the end
    // is about what unlocking did.
    vqSaveAndHandleError(*library->mainContext());
    show(document);
    ASSERT_TRUE(document->vqIsLocked());

    // Dismissed: still locked.
    QTest::mouseClick(footer()->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(footer()->showUnlockPopover());
    QTest::keyClick(footer()->unlockPopover(), Qt::Key_Escape);
    EXPECT_FALSE(footer()->showUnlockPopover());
    EXPECT_TRUE(document->vqIsLocked());

    QTest::mouseClick(footer()->unlockButton(), Qt::LeftButton);
    // The cast gives null if the popover holds another kind of widget, and the assertion then
    // stops the test before the pointer is used.
    auto *content = qobject_cast<QKUnlockPopoverView *>(footer()->unlockPopover()->contentWidget());
    ASSERT_TRUE(content);
    QTest::mouseClick(content->unlockButton(), Qt::LeftButton);
    settle();
    // Unlocking withdraws the confirmation and saves. An unconfirmed document in mode 1 is one to
    // finalize, which is why the footer moves on to that element.
    EXPECT_FALSE(document->confirmed());
    EXPECT_FALSE(library->mainContext()->hasChanges()); // saved
    EXPECT_EQ(footer()->element(), InfoFooterElement::finalize);
    EXPECT_TRUE(footer()->confirmButton()->isVisible());
}

TEST_F(InfoPanel, HistorySwitchHandsTheDocumentToTheHistoryView)
{
    const auto first = openReceipt(0);
    const auto second = openReceipt(1);
    show(first);
    // Segment 1 stands for the history and segment 0 for the fields.
    footer()->historySwitch()->segmentActivated(1);
    settle();
    EXPECT_TRUE(panel->showingHistory());
    EXPECT_FALSE(panel->listedView()->isVisible());
    ASSERT_TRUE(panel->historyWebViewController());
    EXPECT_TRUE(panel->historyWebViewController()->view()->isVisible());
    EXPECT_EQ(panel->historyWebViewController()->currentDocument(), first);
    EXPECT_EQ(footer()->historySwitch()->selectedIndex(), 1);

    // Opening another document while the history is showing has to reach the history view too, not
    // just the hidden rows.
    show(second);
    EXPECT_EQ(panel->historyWebViewController()->currentDocument(), second);
    // Going back hides the history view but keeps its controller, which the last check still
    // reads.
    footer()->historySwitch()->segmentActivated(0);
    settle();
    EXPECT_TRUE(panel->listedView()->isVisible());
    EXPECT_FALSE(panel->historyWebViewController()->view()->isVisible());
}

TEST_F(InfoPanel, RebuildKeepsTheScrollPosition)
{
    setSwitches(*settings, true);
    // A height of 260 is too little for the full set of rows, which gives the scroll bar a range
    // to work with.
    window.resize(340, 260);
    show(openReceipt());
    QScrollBar *bar = panel->listedView()->scrollView()->verticalScrollBar();
    // QScrollBar clamps its value to the maximum. With a range shorter than 40 the position set
    // below would not be 40 to begin with.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    // The first test uses this notification to apply changed switches. Here the switches are
    // unchanged, and the position must survive the update.
    post(NotificationName::vqShouldUpdateView);
    EXPECT_EQ(bar->value(), 40);
}

TEST_F(InfoPanel, ReferencePlaceholderNamesTheNextNumber)
{
    settings->setSShowReference(true);
    const auto document = openReceipt();
    // Without a reference of its own the document leaves the field empty, which is when a
    // placeholder is seen.
    document->setReference(std::nullopt);
    show(document);
    auto *reference = field<InfoReference>();
    ASSERT_TRUE(reference);
    // The number is asked for again after the panel has asked for it. Looking at the next number
    // must not use it up, or the two texts would differ.
    EXPECT_EQ(reference->textField()->placeholderText(),
              library->nextReferenceNumber() + QStringLiteral(" (will be set on confirm)"));
    // An empty number would let the comparison above pass on the suffix alone.
    EXPECT_FALSE(library->nextReferenceNumber().isEmpty());
}

TEST_F(InfoPanel, TabWalksTheFieldsAndNothingClipsOrOverlaps)
{
    setSwitches(*settings, true);
    show(openReceipt());
    // 300 is the width that the test of the money rows takes as the least, and 900 leaves plenty
    // of room. Rows must fit at both.
    for (int width : {300, 900}) {
        window.resize(width, 900);
        settle();
        // The first free pixel below the rows seen so far; the next row has to start exactly
        // there, which rules out gaps and overlaps alike.
        int bottom = 0;
        for (VqViewControllerBase *row : panel->listedView()->viewControllers()) {
            QWidget *view = row->view();
            EXPECT_EQ(view->y(), bottom) << view->objectName().toStdString();
            // QRect::bottom() is y + height - 1, hence the 1. A row at 0 with a height of 57 has
            // its bottom at 56, and the next one must start at 57.
            bottom = view->geometry().bottom() + 1;
            EXPECT_GE(view->height(), view->minimumSizeHint().height())
                << width << " " << view->objectName().toStdString();
            for (QWidget *child : view->findChildren<QWidget *>()) {
                // Hidden children take up no room, and a child that is a window of its own is not
                // bound to the row's area.
                if (!child->isVisible() || child->isWindow())
                    continue;
                // findChildren() also returns nested widgets, whose positions are relative to
                // their own parents, so each one is mapped to the row before it is compared.
                const QRect inRow(child->mapTo(view, QPoint(0, 0)), child->size());
                EXPECT_TRUE(view->rect().contains(inRow))
                    << width << " " << child->objectName().toStdString();
            }
        }
    }
    // Tab goes through the text fields from the top down.
    QList<QWidget *> stops;
    for (const char *name : {"referenceTextField", "titleTextField", "dateTextField",
                             "grossTextField", "notesTextView", "paymentTextField", "ibanField"})
        stops.append(panel->view()->findChild<QWidget *>(QString::fromLatin1(name)));
    stops.first()->setFocus();
    // Up to twelve Tabs may pass between two stops, so the test checks the order and not the
    // distance. The limit also turns an unreachable stop into a failed check instead of an endless
    // loop.
    for (int i = 1; i < stops.size(); ++i) {
        QWidget *from = QApplication::focusWidget();
        // The money rows between date and notes hold a few stops of their own.
        for (int hop = 0; hop < 12 && QApplication::focusWidget() != stops.at(i); ++hop)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stops.at(i))
            << "after " << from->objectName().toStdString();
    }
}

TEST_F(InfoPanel, DateFieldIsHandedToThePaneForTinting)
{
    const auto document = openReceipt();
    show(document);
    auto *date = field<InfoDate>();
    ASSERT_TRUE(date);
    // Highlights reach the date field: a found date tints it, another kind gives the default.
    post(NotificationName::vqShouldUpdateValueHighlights,
         {{"name", "date"}, {"color", QColor(Qt::red)}, {"defaultColor", QColor(Qt::white)}});
    // Base is the palette role with which a line edit fills its background, so the tint is read
    // from there.
    EXPECT_EQ(date->dateTextField()->palette().color(QPalette::Base), QColor(Qt::red));
    post(NotificationName::vqShouldUpdateValueHighlights,
         {{"name", "gross"}, {"color", QColor(Qt::red)}, {"defaultColor", QColor(Qt::white)}});
    EXPECT_EQ(date->dateTextField()->palette().color(QPalette::Base), QColor(Qt::white));
}

// Pins the heights of the money rows in pixels at a width of 300, then checks that their contents
// remain usable at that width.
TEST_F(InfoPanel, MoneyRowsKeepTheirMeasuresAtTheLeastWidth)
{
    setSwitches(*settings, true);
    // Two rates give two lines in the tax row, which is where the factor 2 in its expected height
    // comes from.
    settings->vqSetTaxRatesList({{QStringLiteral("19"), {19}}, {QStringLiteral("7"), {7}}});
    const auto receipt = openReceipt();
    // With the library's own currency the gross row has no converted line, so it starts at 57 and
    // not at 83.
    receipt->setCurrencyCode(library->currency());
    // An empty tag list keeps the expected height of the tags row independent of the tags on the
    // test receipt.
    receipt->setVqTags({});
    vqSaveAndHandleError(*library->mainContext());
    window.resize(300, 900);
    show(receipt);
    auto *gross = field<QKInfoGross>();
    auto *tax = field<QKInfoTaxValues>();
    auto *tags = field<QKInfoTags>();
    auto *bank = field<QKInfoBank>();
    ASSERT_TRUE(gross && tax && tags && bank);
    EXPECT_EQ(gross->view()->height(), 57);
    EXPECT_EQ(tax->view()->height(), 2 * QKInfoTaxValues::rowHeight + 63);
    EXPECT_EQ(tags->view()->height(), 77);
    // Each row names its layout.
    EXPECT_EQ(gross->view()->objectName(), QStringLiteral("info-gross"));
    EXPECT_EQ(bank->view()->objectName(), QStringLiteral("QKInfoBank"));

    // A foreign currency adds the converted line, and the rows below move down with it.
    const int taxTop = tax->view()->y();
    // Whichever currency the library uses, this picks a different one: EUR if the library has USD,
    // otherwise USD.
    receipt->setCurrencyCode(library->currency() == u"USD" ? QStringLiteral("EUR")
                                                           : QStringLiteral("USD"));
    // The gross row grows from 57 to 83, and those 26 pixels are what the tax row has to move
    // down. Both are waited for together, since the row may have grown a moment before the one
    // below it moves.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return gross->view()->height() == 83 && tax->view()->y() == taxTop + 26; }, 2000));

    // At this width the rows stay usable: whole rate titles, room to type an amount and an
    // IBAN, the amount's text clear of the currency button, a payment menu to open.
    for (QPushButton *button : tax->rateButtons())
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
    // 48 pixels of the width are left out as room the text must not need: a field 130 wide has to
    // show the sample amount in 82.
    for (QLineEdit *amount : tax->amountFields())
        EXPECT_GE(amount->width() - 48,
                  amount->fontMetrics().horizontalAdvance(QStringLiteral("00,000.00")));
    QLineEdit *grossField = gross->grossTextField();
    EXPECT_GE(grossField->width() - 48,
              grossField->fontMetrics().horizontalAdvance(QStringLiteral("00,000.00")));
    // childAt() takes a point in the field's own coordinates, so this also proves that the button
    // is a child of the field and sits at its right end.
    EXPECT_EQ(grossField->childAt(grossField->width() - 10, grossField->height() / 2),
              gross->currencyButton());
    EXPECT_GE(bank->ibanField()->width(),
              bank->ibanField()->fontMetrics().horizontalAdvance(
                  QStringLiteral("DE02120300000000202051")));
    EXPECT_TRUE(bank->menuButton()->isVisible());
    // isVisible() is true even for a button pushed past the window's edge, so its rectangle is
    // mapped to the window and compared as well.
    const QRect menuButton(bank->menuButton()->mapTo(&window, QPoint(0, 0)),
                           bank->menuButton()->size());
    EXPECT_TRUE(window.rect().contains(menuButton));
}

} // namespace
