// The lazy text field and the document-kind segments as a user meets them: typing, focus
// changes, hovering and pressing, and what the control draws.
#include "Libs/UI/Views/app-doc-type-segmented-control.h"
#include "Libs/UI/Views/vq-lazy-text-field.h"
#include "Libs/UI/folvara-colors.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A field beside a second focus target, in a shown window.
class LazyFieldWindow : public QWidget
{
public:
    // Showing and activating the window comes last because a widget has keyboard focus only inside
    // the active window, and each test depends on focus moving between the two children.
    explicit LazyFieldWindow(const QString &text)
    {
        auto *layout = new QVBoxLayout(this);
        // Commits reach the test through this callback, while single edits arrive through the
        // textEdited signal connected below. Two separate lists let a test show that one happened
        // without the other.
        field = new VqLazyTextField(
            QStringLiteral("Title"), text, [this](const QString &value) { commits.append(value); },
            this);
        other = new QLineEdit(this);
        layout->addWidget(field);
        layout->addWidget(other);
        QObject::connect(field, &VqLazyTextField::textEdited,
                         [this](const QString &value) { edits.append(value); });
        show();
        activateWindow();
        QApplication::setActiveWindow(this);
        active = QTest::qWaitForWindowActive(this);
    }
    // Both widgets are children of the window, which deletes them.
    VqLazyTextField *field;
    QLineEdit *other;
    QStringList commits;
    QStringList edits;
    bool active = false;
};

// Each case gets a fresh window holding "Acme", types into the field, then moves the focus to the
// other widget and compares the commits. A commit needs both a changed text and a lost focus.
TEST(LazyTextField, CommitsOnlyWhenTheFocusLeavesWithAChangedText)
{
    struct Case
    {
        const char *what;
        std::function<void(QWidget *field)> typing;
        QStringList commits;
    };
    const Case cases[] = {
        {"no typing", [](QWidget *) {}, {}},
        {"typing", [](QWidget *f) { QTest::keyClicks(f, QStringLiteral("!")); }, {"Acme!"}},
        {"typing and restoring",
         [](QWidget *f) {
             // Two characters in and two out bring the text back to "Acme". The comparison is
             // between start and end texts, so the edits in between cause no commit.
             QTest::keyClicks(f, QStringLiteral("xy"));
             QTest::keyClick(f, Qt::Key_Backspace);
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         {}},
        {"Return ends the editing without a line break",
         [](QWidget *f) {
             QTest::keyClicks(f, QStringLiteral("!"));
             QTest::keyClick(f, Qt::Key_Return);
         },
         {"Acme!"}},
    };
    for (const Case &c : cases) {
        LazyFieldWindow window(QStringLiteral("Acme"));
        window.field->setFocus(Qt::MouseFocusReason);
        // With the cursor at the end, typing "!" gives "Acme!"; at the start it would give "!Acme"
        // and miss the expected value.
        window.field->moveCursor(QTextCursor::End);
        ASSERT_TRUE(window.field->isFocused()) << c.what;
        EXPECT_EQ(window.field->originalText(), QStringLiteral("Acme"));
        c.typing(window.field);
        // Return may already have taken the focus away and committed, so the list has to be empty
        // only while the field still holds the focus.
        if (window.field->hasFocus()) {
            EXPECT_TRUE(window.commits.isEmpty()) << c.what << ": nothing before the focus leaves";
        }
        // For the Return case this second way out must not commit again: the expected list holds
        // "Acme!" once.
        window.other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(window.commits, c.commits) << c.what;
        EXPECT_FALSE(window.field->text().contains(QLatin1Char('\n'))) << c.what;
    }
}

TEST(LazyTextField, TheBoundTextFollowsEveryKeystroke)
{
    // Braces are needed here: with parentheses, window(QString()) would be read as the declaration
    // of a function.
    LazyFieldWindow window {QString()};
    window.field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(window.field, QStringLiteral("ab"));
    // The signal carries the whole text after each key, not the key alone, so two keystrokes give
    // "a" and then "ab".
    EXPECT_EQ(window.edits, (QStringList {QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_TRUE(window.commits.isEmpty());
    // A second focus round compares against the text it started with.
    window.other->setFocus(Qt::TabFocusReason);
    // The first round went from empty to "ab" and committed. This one starts and ends with "ab",
    // so the list keeps its single entry.
    window.field->setFocus(Qt::MouseFocusReason);
    window.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(window.commits, QStringList {QStringLiteral("ab")});
}

TEST(LazyTextField, GrowsWithWrappedTextUpToItsLineLimit)
{
    LazyFieldWindow window {QString()};
    window.resize(200, 200);
    window.field->setMaximumLines(3);
    QApplication::processEvents();
    // The height of the empty field is the measure for one line. It is read after the events have
    // run, so that the resize and the new limit are already in the layout.
    const int oneLine = window.field->height();
    // Six words of 40 letters, each too wide to share a line with another at this window width,
    // need more than the three lines allowed.
    window.field->setText(QString(40, QLatin1Char('w')).append(QLatin1Char(' ')).repeated(6));
    QApplication::processEvents();
    EXPECT_GT(window.field->height(), oneLine);
    // Three lines are the first line plus two more line spacings; the last 2 pixels are slack for
    // rounding.
    EXPECT_LE(window.field->height(), oneLine + 2 * window.field->fontMetrics().lineSpacing() + 2);
}

// A shown control of 180 by 28 pixels with segment 1 selected. The callback only records the raw
// value and leaves the selection alone, which the tests below rely on.
class Segments : public testing::Test
{
public:
    Segments()
        : control(doctypeSegmentAllCases(), 1,
                  [this](const CustomSegmentedControlSegment &s) { chosen.append(s.rawValue); })
    {
        control.resize(180, 28);
        control.show();
        exposed = QTest::qWaitForWindowExposed(&control);
    }
    AppDocTypeSegmentedControl control;
    QList<int> chosen;
    bool exposed = false;
};

TEST_F(Segments, ThreeSegmentsTheSelectedOneFilledWithItsColourAndAWhiteIcon)
{
    ASSERT_EQ(control.segments().size(), 3);
    EXPECT_EQ(control.height(), 28);
    const QImage image = control.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // On a high-density screen the grabbed image has more pixels than the widget has points. At a
    // ratio of 2 the point (6, 14) is read at pixel (12, 28).
    const auto pixel = [&](QPoint at) { return image.pixelColor((QPointF(at) * ratio).toPoint()); };
    const QRect credit = control.segmentRect(1);
    // Away from the icon the selected segment is its colour; the icon's middle is white.
    EXPECT_EQ(pixel(credit.topLeft() + QPoint(6, 14)).rgb(), folvaraCreditColor().rgb());
    EXPECT_EQ(pixel(credit.center()).rgb(), QColor(Qt::white).rgb());
    // The other segments stay unfilled, their icons in their colours.
    const QRect debit = control.segmentRect(0);
    EXPECT_NE(pixel(debit.topLeft() + QPoint(6, 14)).rgb(), folvaraDebitColor().rgb());
    EXPECT_EQ(pixel(debit.center() + QPoint(0, -2)).rgb(), folvaraDebitColor().rgb());
    // Two dividers, one between each pair.
    EXPECT_EQ(control.segmentRect(0).right() + 1, control.segmentRect(1).left());
    EXPECT_EQ(control.segmentRect(2).right(), control.width() - 1);
}

// The selected segment 1 goes from 0.9 under the pointer to 0.5 when pressed; the unselected
// segment 0 goes from 0.1 to 0.35.
TEST_F(Segments, PressAndHoverTintTheBackground)
{
    struct Case
    {
        int segment;
        bool press;
        double opacity; // of the segment's colour; 0 for clear
    };
    for (const Case &c :
         {Case {0, false, 0.1}, Case {0, true, 0.35}, Case {1, false, 0.9}, Case {1, true, 0.5}}) {
        const QPoint at = control.segmentRect(c.segment).center();
        QTest::mouseMove(&control, at);
        if (c.press)
            QTest::mousePress(&control, Qt::LeftButton, {}, at);
        EXPECT_EQ(control.hoveredSegment(), c.segment);
        const QColor expected
            = folvaraWithOpacity(control.segments().at(c.segment).color, c.opacity);
        EXPECT_EQ(control.segmentBackground(c.segment), expected) << c.segment << c.press;
        // The release ends the pressed state before the next case. It also reports segment 0 as
        // chosen, yet segment 1 stays selected, so the 0.9 expected next still holds.
        if (c.press)
            QTest::mouseRelease(&control, Qt::LeftButton, {}, at);
    }
    // The pointer was last over segment 1, so segment 2 is neither selected, hovered nor pressed.
    EXPECT_EQ(control.segmentBackground(2), QColor(Qt::transparent));
}

TEST_F(Segments, ReleaseOutsideStillSelectsThePressedSegmentButTheOwnerMovesTheSelection)
{
    QTest::mousePress(&control, Qt::LeftButton, {}, control.segmentRect(2).center());
    EXPECT_EQ(control.pressedSegment(), 2);
    // The point (400, 60) lies outside the 180 by 28 control. The segment under the press counts,
    // not the place of the release.
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(400, 60));
    EXPECT_EQ(chosen, QList<int> {2});
    EXPECT_FALSE(control.pressedSegment());
    // Choosing only calls the callback; the selection changes when the owner calls
    // setSelectedSegment.
    EXPECT_EQ(control.selectedSegment(), 1);
    control.setSelectedSegment(2);
    EXPECT_EQ(control.selectedSegment(), 2);
}

TEST(DoctypeSegment, RawValuesOutsideTheThreeCasesGiveNone)
{
    // -1 and 3 lie just outside the valid range of 0 to 2 on either side.
    for (int raw : {-1, 3, 100})
        EXPECT_FALSE(doctypeSegmentFromRawValue(raw)) << raw;
    for (int raw : {0, 1, 2})
        EXPECT_EQ(doctypeSegment(*doctypeSegmentFromRawValue(raw)).rawValue, raw);
    EXPECT_EQ(doctypeSegment(DoctypeSegment::debit).title, QStringLiteral("inout.debit"));
}

} // namespace
