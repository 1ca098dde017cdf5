/*
 * Exercises the sidebar's property fields one after another on a single document in a small
 * library database. A test gets its field from the fixture, which builds it, places it in a real
 * window and hands it the document. It then either drives the field's controls and reads the
 * document, or changes the document or posts a notification and reads the field. Locked cases also
 * call the write handlers directly, because a disabled control alone would not prove that nothing
 * is written. Colour checks render the widgets in a light and a dark look. The fixture releases
 * the fields at the end, so tests only hide them.
 */
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Libs/UI/Views/qk-text-field.h"
#include "Platform/AppKit/popover.h"
#include "Platform/AppKit/token-field.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/info-date.h"
#include "SidebarRight/Props/Views/info-payment.h"
#include "SidebarRight/Props/Views/info-reference.h"
#include "SidebarRight/Props/Views/qk-info-debug.h"
#include "SidebarRight/Props/Views/qk-info-id.h"
#include "SidebarRight/Props/Views/qk-info-in-out-doc.h"
#include "SidebarRight/Props/Views/qk-info-notes.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-title.h"
#include "SidebarRight/Props/info-date-rules.h"
#include "support/library-database.h"
#include "support/look-scope.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One field at a time in a window of the panel's width, over a library database.
class InfoFieldsTest : public ::testing::Test
{
protected:
    // The document starts without a doctype and on a fixed day, 3 May 2024, which the date tests
    // compare against. Saving here leaves no pending changes before a field is built.
    void SetUp() override
    {
        document = DocumentSchema::vqNewDocument(*db.main());
        document->setDoctype(std::nullopt);
        document->setDate(QDate(2024, 5, 3).startOfDay());
        db.main()->save();
        window.resize(340, 400);
        // Passing the window as parent both installs the layout and gives the window ownership of
        // it; shown() relies on window.layout() being there.
        new QVBoxLayout(&window);
    }
    // Runs before the members are destroyed, so each field is released while the window, the
    // document and the database still exist.
    void TearDown() override
    {
        for (QKInfoField *field : std::as_const(fields))
            field->release();
    }

    // Notes the field in the list before anything can fail, so TearDown releases it in any case.
    // The window check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value.
    template<class T>
    T *shown()
    {
        auto *field = new T(nullptr);
        fields.append(field);
        window.layout()->addWidget(field->view());
        // The pointer is converted to ManagedObjectPtr first, since a QVariant keeps the exact
        // type it was given and a DocumentSchema pointer would be stored as another type.
        field->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(document)));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A field added to a window already shown is shown and placed at the next turn.
        QCoreApplication::processEvents();
        // Lays the window out now instead of at a later event, so the caller can measure or render
        // the field straight away.
        window.layout()->activate();
        return field;
    }
    // Locking takes two things, a revision safety mode of 1 in the settings and a confirmed
    // document. The check at the end makes sure that this pair really locks it, otherwise the
    // tests for refused writes would prove nothing.
    void lock()
    {
        SettingsSchema::vqSingleton(*db.main())->setSRevisionSafetyMode(1);
        document->setConfirmed(true);
        db.main()->save();
        ASSERT_TRUE(document->vqIsLocked());
    }

    // Members are destroyed in reverse order, so the database, declared first, outlives the
    // document and the window.
    dbtest::LibraryDatabase db;
    std::shared_ptr<DocumentSchema> document;
    QWidget window;
    QList<QKInfoField *> fields;
};

// The row has a height of 85 to begin with. Three lines are set without a check; from the fourth
// to the eighth each new line must make the row taller than it was before.
TEST_F(InfoFieldsTest, NotesRowStartsAt85AndGrowsWithItsLines)
{
    auto *notes = shown<QKInfoNotes>();
    EXPECT_EQ(notes->view()->height(), 85);
    EXPECT_EQ(notes->textView()->tag(), 200);
    int last = 85;
    notes->textView()->setPlainText(QStringLiteral("1\n2\n3"));
    for (int lines = 4; lines <= 8; ++lines) {
        notes->textView()->append(QString::number(lines));
        // The height is read after one turn of the event loop, which gives the row the chance to
        // resize.
        QCoreApplication::processEvents();
        EXPECT_GT(notes->view()->height(), last) << lines;
        last = notes->view()->height();
    }
    notes->commitText();
    EXPECT_EQ(document->notes(), notes->textView()->toPlainText());
}

// Built with a null library, the field still has a hint for an unconfirmed document, including its
// leading space. Taking the document away must remove the hint as well.
TEST_F(InfoFieldsTest, ReferencePlaceholderWithoutLibrary)
{
    auto *reference = shown<InfoReference>();
    EXPECT_EQ(reference->textField()->placeholderText(),
              QStringLiteral(" (will be set on confirm)"));
    reference->setRepresentedObject(QVariant());
    EXPECT_EQ(reference->textField()->placeholderText(), QString());
}

TEST_F(InfoFieldsTest, KindShowsAndChangesTheDocumentKind)
{
    document->setVqIsDocument(true);
    document->setCredit(true);
    db.main()->save();
    auto *kind = shown<QKInfoInOutDoc>();
    auto *view = qobject_cast<QKInfoInOutDocView *>(kind->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->control()->selectedIndex(), 2); // document, whatever the credit flag says
    // Choosing the first segment has to clear both flags set above, the document kind and the
    // credit, not just the one that was showing.
    view->control()->segmentActivated(0);
    EXPECT_FALSE(document->doctype());
    EXPECT_FALSE(document->credit());
    EXPECT_EQ(view->control()->selectedIndex(), 0);
    // The context was saved before the field was built, so this shows that the field stores its
    // change itself.
    EXPECT_FALSE(db.main()->hasChanges());
}

TEST_F(InfoFieldsTest, LockedKindReadsInBothLooksAndRefuses)
{
    lock();
    for (const bool dark : {false, true}) {
        const LookScope look(dark);
        auto *kind = shown<QKInfoInOutDoc>();
        auto *view = qobject_cast<QKInfoInOutDocView *>(kind->content());
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->control()->isEnabled());
        const QList<QToolButton *> segments = view->control()->findChildren<QToolButton *>();
        ASSERT_EQ(segments.size(), 3);
        for (QToolButton *segment : segments)
            EXPECT_GE(renderedContrast(renderedInWindow(segment)), 4.5)
                << (dark ? "dark " : "light ") << segment->text().toStdString();
        // Activating the segment in code goes past the disabled control, so the handler itself
        // must refuse and leave the selection on the first segment.
        view->control()->segmentActivated(1);
        EXPECT_FALSE(document->credit());
        EXPECT_EQ(view->control()->selectedIndex(), 0);
        kind->view()->hide(); // the next look's field takes its place
    }
}

TEST_F(InfoFieldsTest, LockedTextFieldsStandOnTheWindowNotOnTheFieldColour)
{
    for (const bool dark : {false, true}) {
        const LookScope look(dark);
        QKInfoTitle *title = shown<QKInfoTitle>();
        QLineEdit *edit = title->textField();
        ASSERT_TRUE(edit);
        // Read after the look is set, so the expected colours belong to the look being rendered.
        const QPalette palette = QApplication::palette();
        struct Case
        {
            bool locked;
            QPalette::ColorRole fill;
        };
        for (const Case c : {Case {false, QPalette::Base}, Case {true, QPalette::Window}}) {
            // Only the widget is switched here and the document stays unlocked. This tests that
            // the fill follows the read-only state in both directions.
            edit->setReadOnly(c.locked);
            const QImage picture = renderedInWindow(edit);
            EXPECT_EQ(dominantColor(picture), palette.color(c.fill))
                << (dark ? "dark" : "light") << (c.locked ? " locked" : " editable");
            // Its text still reads on either.
            EXPECT_GE(folvaraContrastRatio(palette.color(QPalette::Text), palette.color(c.fill)),
                      4.5);
        }
        title->view()->hide(); // the next field takes its place
    }
    // A locked document's title field is one of them, and so are its multi-line notes and
    // tags, which would otherwise keep the white (or dark) of a field that takes typing.
    lock();
    for (const bool dark : {false, true}) {
        const LookScope look(dark);
        // This local colour hides the fixture's window of the same name inside the loop; shown()
        // still uses the fixture's.
        const QColor window = QApplication::palette().color(QPalette::Window);
        QLineEdit *locked = shown<QKInfoTitle>()->textField();
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked->isReadOnly());
        EXPECT_EQ(dominantColor(renderedInWindow(locked)), window) << dark;
        QTextEdit *notes = shown<QKInfoNotes>()->textView();
        QTextEdit *tags = shown<QKInfoTags>()->tokenField();
        for (QTextEdit *edit : {notes, tags}) {
            ASSERT_TRUE(edit);
            EXPECT_TRUE(edit->isReadOnly());
            // A QTextEdit paints its text area on its viewport, so that is what gets rendered, not
            // the frame around it.
            EXPECT_EQ(dominantColor(renderedInWindow(edit->viewport())), window)
                << (dark ? "dark " : "light ") << edit->objectName().toStdString();
        }
        // Unlocked again, the notes take typing on the field colour.
        notes->setReadOnly(false);
        EXPECT_EQ(dominantColor(renderedInWindow(notes->viewport())),
                  QApplication::palette().color(QPalette::Base))
            << dark;
        for (QKInfoField *field : fields)
            field->view()->hide(); // the next look's fields take their place
    }
}

TEST_F(InfoFieldsTest, CopyIdPutsTheUidOrNothingOnTheClipboard)
{
    auto *id = shown<QKInfoID>();
    auto *view = qobject_cast<QKInfoIDView *>(id->content());
    ASSERT_TRUE(view);
    // The marker text makes it visible that copying replaced the clipboard, here and in the case
    // without a uid below.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), document->uid().value());

    document->setUid(std::nullopt);
    // The document is taken away and given back so that the field reads the missing uid; the view
    // is then looked up again, not reused from before.
    id->setRepresentedObject(QVariant());
    id->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(document)));
    view = qobject_cast<QKInfoIDView *>(id->content());
    ASSERT_TRUE(view);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->copyIdentifier();
    // Without a uid the marker is replaced by empty text, so an earlier copy cannot be mistaken
    // for this document's id.
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(InfoFieldsTest, TheIdIsCutInTheMiddleOnlyWhereItDoesNotFit)
{
    auto *view = qobject_cast<QKInfoIDView *>(shown<QKInfoID>()->content());
    ASSERT_TRUE(view);
    const QString uid = document->uid().value();
    QLabel *label = view->identifier();
    // Two pixels more than the text needs count as fitting. If that makes 240, the loop tries 240
    // (whole), 120 and 60 (cut) and 480 (whole again), so the label must also recover from being
    // cut.
    const int whole = label->fontMetrics().horizontalAdvance(uid) + 2;
    for (const int width : {whole, whole / 2, 60, whole * 2}) {
        SCOPED_TRACE(width);
        label->resize(width, label->height());
        const bool fits = width >= whole;
        if (fits) {
            EXPECT_EQ(label->text(), uid);
            EXPECT_TRUE(label->toolTip().isEmpty());
            EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse);
        } else {
            // Both ends stay, the whole one is in the tool tip, and no part can be selected.
            EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
            // The text before the ellipsis must be a beginning of the uid and the text after it an
            // ending.
            EXPECT_TRUE(uid.startsWith(label->text().section(QChar(0x2026), 0, 0)));
            EXPECT_TRUE(uid.endsWith(label->text().section(QChar(0x2026), 1)));
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), width);
            EXPECT_EQ(label->toolTip(), uid);
            EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
        }
    }
    // Copying takes the uid itself, not the shortened text the label shows at this width.
    label->resize(60, label->height());
    view->copyIdentifier();
    EXPECT_EQ(QApplication::clipboard()->text(), uid);
}

TEST_F(InfoFieldsTest, DebugTextFollowsStoredChanges)
{
    auto *debug = shown<QKInfoDebug>();
    EXPECT_TRUE(debug->textView()->toPlainText().contains(QStringLiteral("\"tags\" : null")));
    document->setTitle(QStringLiteral("Quarterly"));
    // There is neither a save nor an event turn in between, so the text must be renewed while the
    // title is being set.
    EXPECT_TRUE(
        debug->textView()->toPlainText().contains(QStringLiteral("\"title\" : \"Quarterly\"")));
}

TEST_F(InfoFieldsTest, TitleFollowsIdentHighlights)
{
    auto *title = shown<QKInfoTitle>();
    const QColor found(Qt::yellow), plain(Qt::white);
    // Posts a highlight and lets the event loop turn once before the colour is read.
    auto post = [](const QVariantMap &info) {
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldUpdateValueHighlights, nullptr, info);
        QCoreApplication::processEvents();
    };
    post({{"name", "ident"}, {"color", found}, {"defaultColor", plain}});
    EXPECT_EQ(title->textField()->palette().color(QPalette::Base), found);
    // A highlight for another name gives the title the default colour, which clears the yellow
    // from before.
    post({{"name", "date"}, {"color", found}, {"defaultColor", plain}});
    EXPECT_EQ(title->textField()->palette().color(QPalette::Base), plain);
    // Once the document has gone, the field listens no more.
    title->setRepresentedObject(QVariant());
    post({{"name", "ident"}, {"color", found}, {"defaultColor", plain}});
    EXPECT_EQ(title->textField()->palette().color(QPalette::Base), plain);
}

TEST_F(InfoFieldsTest, DatePopoverWritesOnlyAnotherDay)
{
    auto *date = shown<InfoDate>();
    date->dateTextField()->showPopover();
    ASSERT_TRUE(date->popover()->isVisible());
    EXPECT_EQ(date->datePicker()->selectedDate(), QDate(2024, 5, 3));
    // Picking the day the document already has is no change: nothing is written and the popover
    // stays open. The next day, 4 May, is written as its start and closes it.
    date->datePickerChanged(QDate(2024, 5, 3));
    EXPECT_TRUE(date->popover()->isVisible());
    EXPECT_EQ(document->date(), QDate(2024, 5, 3).startOfDay());
    date->datePickerChanged(QDate(2024, 5, 4));
    EXPECT_FALSE(date->popover()->isVisible());
    EXPECT_EQ(document->date(), QDate(2024, 5, 4).startOfDay());

    // Without a date the picker starts at today, and today is no change.
    document->setDate(std::nullopt);
    date->dateTextField()->showPopover();
    EXPECT_EQ(date->datePicker()->selectedDate(), QDate::currentDate());
    date->datePickerChanged(QDate::currentDate());
    EXPECT_FALSE(document->date());
    // Counted back from today, so it is a different day whenever the test runs.
    date->datePickerChanged(QDate::currentDate().addDays(-3));
    EXPECT_EQ(document->date(), QDate::currentDate().addDays(-3).startOfDay());
}

TEST_F(InfoFieldsTest, PaymentPopoverStartsAtTodayAndOffersTheDocumentDate)
{
    // The picker must ignore this stored payment date and start at today.
    document->setPaymentDate(QDate(2024, 6, 1).startOfDay());
    auto *payment = shown<InfoPayment>();
    payment->textField()->clearFocus();
    QTest::mouseClick(payment->textField(), Qt::LeftButton);
    ASSERT_TRUE(payment->popover()->isVisible());
    EXPECT_EQ(payment->datePicker()->selectedDate(), QDate::currentDate());
    EXPECT_TRUE(payment->documentDateButton()->isEnabled());
    // Takes the document's own date, 3 May, as payment date and closes the popover, which is why
    // it is opened again below.
    payment->doSetDate();
    EXPECT_EQ(document->paymentDate(), QDate(2024, 5, 3).startOfDay());
    EXPECT_FALSE(payment->popover()->isVisible());

    payment->showCalendarPopover();
    payment->doSetToday();
    EXPECT_EQ(document->paymentDate(), vqStartOfToday()); // the start of the day, not now

    // Without a document date the button is disabled, and calling its handler anyway must keep the
    // payment date set just before.
    document->setDate(std::nullopt);
    payment->showCalendarPopover();
    EXPECT_FALSE(payment->documentDateButton()->isEnabled());
    payment->doSetDate();
    EXPECT_TRUE(payment->popover()->isVisible()); // nothing to take: it stays open
    EXPECT_EQ(document->paymentDate(), vqStartOfToday());
}

TEST_F(InfoFieldsTest, LockedDatesOpenNoPopoverAndWriteNothing)
{
    lock();
    auto *date = shown<InfoDate>();
    auto *payment = shown<InfoPayment>();
    QTest::mouseClick(date->dateTextField(), Qt::LeftButton);
    EXPECT_FALSE(date->popover()->isVisible());
    QTest::mouseClick(payment->textField(), Qt::LeftButton);
    EXPECT_FALSE(payment->popover()->isVisible());
    // These calls skip the popover and try 9 May, today, the document's date and 1 July in turn.
    // The date must stay at 3 May and the payment date unset.
    date->datePickerChanged(QDate(2024, 5, 9));
    payment->doSetToday();
    payment->doSetDate();
    payment->setTempDateValue(QDate(2024, 7, 1).startOfDay());
    payment->doCalendarAction();
    EXPECT_EQ(document->date(), QDate(2024, 5, 3).startOfDay());
    EXPECT_FALSE(document->paymentDate());
    EXPECT_TRUE(date->dateTextField()->isReadOnly());
}

} // namespace
