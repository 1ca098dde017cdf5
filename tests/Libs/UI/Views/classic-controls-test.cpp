/*
 * Drives the program's own Qt controls with simulated mouse, keyboard and focus events and reads
 * back what they show, store and signal. Windows are shown first, and activated where focus
 * matters, because layout sizes and keyboard focus depend on it. The split view tests share a
 * fixture that owns the window. Tests that parse or format IBANs, amounts and dates hold a
 * PinnedTransformerScope while they run, and the bound fields write to a document in a library
 * database.
 */
#include "Cocoa/qk-transformers.h"
#include "Cocoa/transformer-services-stand-in.h"
#include "Libs/UI/Views/qk-iban-combo-box.h"
#include "Libs/UI/Views/qk-iban-text-field.h"
#include "Libs/UI/Views/qk-label.h"
#include "Libs/UI/Views/qk-menu-button.h"
#include "Libs/UI/Views/qk-popup-button.h"
#include "Libs/UI/Views/qk-split-view-collapsable.h"
#include "Libs/UI/Views/qk-text-field.h"
#include "Libs/UI/Views/qk-text-view.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/locale-scope.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testsupport::dec;

namespace {

// A split view of 1001 pixels (two panes and the 1-pixel divider) in a shown window.
struct SplitFixture
{
    // The window becomes the parent and deletes the view, so `view` must come from new and must
    // not be deleted by the test. Events are processed at the end so that the layout has given the
    // view its real width before a test moves the divider.
    explicit SplitFixture(QKSplitView *view) : split(view)
    {
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        split->setParent(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(split);
        window.resize(1001, 300);
        window.show();
        QApplication::processEvents();
    }
    // Drags the divider with the mouse to `x`.
    void drag(int x)
    {
        // Handle 0 of a QSplitter is always hidden; handle 1 is the divider between the two panes.
        QSplitterHandle *handle = split->handle(1);
        const QPoint start(0, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Mouse positions are relative to the handle, which moves during the drag, so its x is
        // read again for the release. Dragging to 50 with the handle stopped at 200 releases at
        // -150, still 50 in the view.
        QTest::mouseMove(handle, QPoint(x - handle->x(), start.y()));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(x - handle->x(), start.y()));
    }
    QWidget window;
    QKSplitView *split;
};

void setWindowWidth(QWidget &window, int width)
{
    window.resize(width, window.height());
    QApplication::processEvents();
}

} // namespace

TEST(QKSplitView, DraggingStopsAtTheLimitsFromTheLayout)
{
    // The limits are in place before awakeFromLayout() runs, and that before the view gets its
    // width; maxLeft() and maxRight() are worked out from the width at the time of asking.
    auto *split = new QKSplitView;
    split->setProperty("minleft", 200);
    split->setProperty("minright", 300);
    split->awakeFromLayout();
    SplitFixture fixture(split);
    EXPECT_DOUBLE_EQ(split->maxLeft(), 1001 - 300);
    EXPECT_DOUBLE_EQ(split->maxRight(), 1001 - 200);

    fixture.drag(50);
    EXPECT_EQ(split->firstPaneExtent(), 200);
    fixture.drag(950);
    // The limit counts the whole width, divider included: the first pane stops at 701, which
    // leaves 299 for the second.
    EXPECT_EQ(split->firstPaneExtent(), 1001 - 300);
    fixture.drag(400);
    EXPECT_EQ(split->firstPaneExtent(), 400);
}

TEST(QKSplitView, TheMinimumWinsAndLimitsNeverGoNegative)
{
    auto *split = new QKSplitView;
    split->setValueForKey(QStringLiteral("minLeft"), 600);
    split->setValueForKey(QStringLiteral("maxleft"), 400);
    // Together with the maximum of 400 this would push the first pane below its minimum, as 1001 -
    // 2000 is negative. The minimum of 600 still holds.
    split->setValueForKey(QStringLiteral("minright"), 2000);
    SplitFixture fixture(split);
    split->moveDivider(100);
    EXPECT_EQ(split->firstPaneExtent(), 600);
    auto *narrow = new QKSplitView;
    narrow->setValueForKey(QStringLiteral("minright"), 2000);
    SplitFixture other(narrow);
    // 1001 - 2000 is cut off at 0.
    EXPECT_DOUBLE_EQ(narrow->maxLeft(), 0);
}

TEST(QKSplitView, FixRightWidensOnlyTheFirstPane)
{
    for (const bool fixRight : {true, false}) {
        auto *split = new QKSplitView;
        split->setValueForKey(QStringLiteral("fixRight"), fixRight);
        SplitFixture fixture(split);
        split->moveDivider(400);
        // The panes start at 400 and 600 beside the 1-pixel divider. The 200 new pixels make them
        // 600 and 600 with fixRight, and 400 and 800 without.
        const QList<int> before = split->sizes();
        setWindowWidth(fixture.window, 1201);
        const QList<int> after = split->sizes();
        if (fixRight) {
            EXPECT_EQ(after.at(1), before.at(1));
            EXPECT_EQ(after.at(0), before.at(0) + 200);
        } else {
            EXPECT_EQ(after.at(0), before.at(0));
        }
    }
}

TEST(QKSplitViewCollapsable, CollapseAndRestore)
{
    auto *split = new QKSplitViewCollapsable;
    split->setMinRight(300);
    SplitFixture fixture(split);
    QPushButton toggle;
    QWidget group;
    split->setToggleButton(&toggle);
    split->setToggleGroupView(&group);
    QSignalSpy changes(split, &QKSplitViewCollapsable::isCollapsedChanged);

    // Never open before: restores to the extent minus the second pane's minimum.
    split->toggleCollapse();
    EXPECT_TRUE(split->isCollapsed());
    // Collapsing has just remembered a position; 0 puts the view back into the state of having
    // none.
    split->setLastDividerPosition(0);
    split->toggleCollapse();
    EXPECT_FALSE(split->isCollapsed());
    // Unlike maxLeft(), this leaves out the divider's pixel, hence 1000 and not 1001.
    EXPECT_EQ(split->firstPaneExtent(), 1000 - 300);

    split->moveDivider(300);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(split->isCollapsed());
    EXPECT_EQ(split->sizes().at(1), 0);
    // The button is checked and the group view shown while the pane is collapsed, not while it is
    // open.
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_FALSE(group.isHidden());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_EQ(split->firstPaneExtent(), 300);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(group.isHidden());
    // Two collapses and two restores; moving the divider or setting the last position must not
    // signal.
    EXPECT_EQ(changes.count(), 4);
}

TEST(QKTextView, TabMovesTheFocusInsteadOfInsertingATab)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *text = new QKTextView;
    auto *next = new QPushButton(QStringLiteral("Next"));
    // Some styles give push buttons a focus policy that Tab skips, so it is set here.
    next->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(text);
    layout->addWidget(next);
    window.show();
    // hasFocus() is true only in the active window.
    QApplication::setActiveWindow(&window);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("ab"));
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(next->hasFocus());
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_TRUE(text->hasFocus());
    text->setTag(7);
    EXPECT_EQ(text->property("tag").toLongLong(), 7);
}

TEST(QKPopUpButton, DashItemsBecomeSeparatorsEachTimeItOpens)
{
    QKPopUpButton popup;
    popup.addItems({QStringLiteral("One"), QStringLiteral("---"), QStringLiteral("Two")});
    popup.show();
    popup.showPopup();
    popup.hidePopup();
    // Qt's combo box draws a row as a separator when this role holds "separator".
    EXPECT_EQ(popup.itemData(1, Qt::AccessibleDescriptionRole), QStringLiteral("separator"));
    // Added after the first opening, so it is only converted if every opening looks through the
    // items again.
    popup.addItem(QStringLiteral("---"));
    popup.showPopup();
    popup.hidePopup();
    EXPECT_EQ(popup.itemData(3, Qt::AccessibleDescriptionRole), QStringLiteral("separator"));
    // Dashes are converted in place, which keeps the indices of the other items.
    EXPECT_EQ(popup.count(), 4);
    EXPECT_EQ(popup.focusPolicy(), Qt::StrongFocus);
}

TEST(QKMenuButton, OpensItsMenuAtOnceBelowItself)
{
    QWidget window;
    window.setProperty("allowContinuity", true);
    auto *button = new QKMenuContinuityButton(&window);
    button->setText(QStringLiteral("Import"));
    button->setGeometry(20, 20, 100, 24);
    QMenu menu;
    menu.addAction(QStringLiteral("Scan"));
    button->setButtonMenu(&menu);
    window.show();
    // Only a press, without a release. The call returns with the menu still open, so the button
    // must not wait for the menu in a nested event loop.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(button->isDown());
    EXPECT_TRUE(window.property("allowContinuity").toBool());
    // The menu starts 6 pixels below the button's lower edge.
    EXPECT_EQ(menu.pos().y(), button->mapToGlobal(QPoint(0, button->height() + 6)).y());
    menu.hide();
    EXPECT_FALSE(button->isDown());
    // The continuity button leaves the property on while its menu is open and turns it off on
    // closing.
    EXPECT_FALSE(window.property("allowContinuity").toBool());
}

TEST(QKLabel, PassesClicksToTheButtonBelow)
{
    QWidget window;
    auto *button = new QPushButton(&window);
    button->setGeometry(0, 0, 120, 30);
    auto *label = new QKLabel(QStringLiteral("Over the button"), &window);
    label->setGeometry(0, 0, 120, 30);
    label->raise();
    window.show();
    QSignalSpy clicks(button, &QPushButton::clicked);
    // A click at the label's place goes to whatever the window finds there.
    QWidget *hit = window.childAt(QPoint(10, 10));
    // childAt() passes over widgets that are transparent for mouse events. QTest sends events
    // straight to the widget it is given, so clicking the label itself would prove nothing.
    ASSERT_EQ(hit, button);
    QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(QKIBANTextField, StaysInEditingWithAnInvalidIBANAndSaysWhy)
{
    PinnedTransformerScope scope;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QKIBANTextField;
    field->setPlaceholderText(QStringLiteral("IBAN"));
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    QSignalSpy invalid(field, &QKIBANTextField::invalidEntry);
    QSignalSpy finished(field, &QLineEdit::editingFinished);

    field->setFocus();
    // The last digit differs from the valid number used below, so the check digits 89 no longer
    // fit.
    QTest::keyClicks(field, QStringLiteral("DE89 3704 0044 0532 0130 01"));
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus();
    // Lets a queued return of the focus happen before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(finished.count(), 0);
    // Return and the loss of focus may each report the entry, so the count is not fixed.
    EXPECT_GE(invalid.count(), 1);
    EXPECT_TRUE(field->errorText().contains(QStringLiteral("DE89 3704 0044 0532 0130 01")));
    EXPECT_EQ(field->toolTip(), field->errorText());

    field->clear();
    QTest::keyClicks(field, QStringLiteral("DE89 3704 0044 0532 0130 00"));
    // The error goes as soon as the text is valid, before the field is left.
    EXPECT_TRUE(field->errorText().isEmpty());
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("IBAN"));

    // The empty text is a valid entry.
    field->setFocus();
    field->clear();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
}

TEST(QKTextField, BoundAmountShowsItsNormalFormAndRefusesNonsense)
{
    // Fixes the comma for grouping and the point for decimals in the expected text.
    testsupport::LocaleScope locale(QLocale(QStringLiteral("en_US")));
    PinnedTransformerScope scope;
    dbtest::LibraryDatabase database;
    const auto document
        = database.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-1"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *amount = new QKTextField;
    auto *date = new QKTextField;
    layout->addWidget(amount);
    layout->addWidget(date);
    window.show();
    QApplication::setActiveWindow(&window);
    platform::BindingOptions amountOptions;
    amountOptions.transformer = std::make_shared<QKAmountTransformer>();
    auto *binding
        = platform::BindingAdaptor::bind(amount, document, QStringLiteral("gross"), amountOptions);
    platform::BindingOptions dateOptions;
    dateOptions.transformer = std::make_shared<QKShortDateTransformer>();
    platform::BindingAdaptor::bind(date, document, QStringLiteral("date"), dateOptions);

    amount->setFocus();
    // A comma before a single digit is read as the decimal sign even in this locale. Leaving the
    // field stores 1234.5 and rewrites the text with grouping and two decimals.
    QTest::keyClicks(amount, QStringLiteral("1234,5"));
    date->setFocus();
    EXPECT_EQ(amount->text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(document->value(QStringLiteral("gross")).value<platform::Decimal>(), dec("1234.5"));

    // Text that reads as nothing keeps the stored value and says so.
    QSignalSpy refused(binding, &platform::BindingAdaptor::refused);
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("abc"));
    date->setFocus();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(amount->text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(document->value(QStringLiteral("gross")).value<platform::Decimal>(), dec("1234.5"));

    document->setValue(QStringLiteral("date"), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    date->setFocus();
    date->selectAll();
    // Does not read as a date, so the stored one must survive.
    QTest::keyClicks(date, QStringLiteral("45"));
    amount->setFocus();
    EXPECT_EQ(document->value(QStringLiteral("date")).toDateTime().date(), QDate(2026, 3, 1));

    // Only the empty text clears.
    amount->setFocus();
    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Delete);
    date->setFocus();
    // Clearing stores no value at all, not an amount of zero.
    EXPECT_FALSE(document->value(QStringLiteral("gross")).isValid());
}

TEST(QKIBANComboBox, OnlyTheEmptyTextOrAValidIBANFinishesAnEdit)
{
    PinnedTransformerScope scope;
    QKIBANComboBox box;
    ASSERT_TRUE(box.lineEdit());
    // QLineEdit holds back editingFinished while its input is not acceptable, so this state
    // decides whether an edit can finish.
    box.setEditText(QStringLiteral("DE89 3704 0044 0532 0130 01"));
    EXPECT_FALSE(box.lineEdit()->hasAcceptableInput());
    // A country code in small letters is accepted as well.
    box.setEditText(QStringLiteral("de89 3704 0044 0532 0130 00"));
    EXPECT_TRUE(box.lineEdit()->hasAcceptableInput());
    box.setEditText(QString());
    EXPECT_TRUE(box.lineEdit()->hasAcceptableInput());
}

TEST(QKMenuButton, APlainMenuButtonSwitchesTheCameraEntriesOff)
{
    QWidget window;
    window.setProperty("allowContinuity", true);
    auto *button = new QKMenuButton(&window);
    QMenu menu;
    menu.addAction(QStringLiteral("Sort by date"));
    button->setButtonMenu(&menu);
    window.show();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(menu.isVisible());
    // Unlike the continuity button, this one turns the property off as soon as its menu opens.
    EXPECT_FALSE(window.property("allowContinuity").toBool());
    menu.hide();

    // Without a menu it is a plain button.
    QKMenuButton plain;
    QSignalSpy clicks(&plain, &QPushButton::clicked);
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(QKTextField, TellsItsResponderDelegateAroundFocusChanges)
{
    // Logs the four callbacks into one list, so that their order can be compared as well as their
    // number.
    struct Delegate : QObject, QKTextFieldDelegate
    {
        void textFieldWillBecomeFirstResponder(QKTextField *) override { calls << "will-become"; }
        void textFieldDidBecomeFirstResponder(QKTextField *) override { calls << "did-become"; }
        void textFieldWillResignFirstResponder(QKTextField *) override { calls << "will-resign"; }
        void textFieldDidResignFirstResponder(QKTextField *) override { calls << "did-resign"; }
        QStringList calls;
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QKTextField;
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    Delegate delegate;
    field->setResponderDelegate(&delegate);
    other->setFocus();
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    // Drops whatever showing and activating the window has caused, so the list holds only the two
    // focus changes below.
    delegate.calls.clear();
    field->setFocus();
    other->setFocus();
    EXPECT_EQ(delegate.calls,
              (QStringList {"will-become", "did-become", "will-resign", "did-resign"}));
}
