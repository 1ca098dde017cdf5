/*
 * Drives the sidebar's combo box, date field and declarative field in a shown window or on their
 * own, and checks what typing, keys, clicks and commits do to the document behind them. The
 * fixture fills a library database with contacts and one document, and its helpers bind a new
 * widget to that document. Typed or stepped text stays in the widget, while commitValue and
 * setToday write to the document at once. lock makes the document refuse such writes, and tests
 * call it before or after binding, depending on what they check.
 */
#include "Cocoa/qk-transformers.h"
#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/Views/date-text-field.h"
#include "SidebarRight/Props/Views/qk-combo-box.h"
#include "SidebarRight/Props/Views/vq-declarative-info-controller.h"
#include "support/library-database.h"
#include "support/locale-scope.h"
#include "support/typed-text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A library database with three contacts and one document, and a window for the widgets.
class InfoWidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The uids come from the first two letters of the title, c-AC, c-Me and c-Mü, and the
        // tests compare against them, so a further title needs another beginning. Converting
        // before left(2) counts ü as one character and not as two bytes.
        for (const char *title : {"ACME", "Meyer AG", "Müller GmbH"})
            db.insert(ContactSchema::entityName.toString(),
                      QStringLiteral("c-%1").arg(QString::fromUtf8(title).left(2)),
                      {{QStringLiteral("title"), QString::fromUtf8(title)}});
        document = DocumentSchema::vqNewDocument(*db.main());
        // The date tests compare against this value to show that nothing was written.
        document->setDate(QDate(2024, 5, 3).startOfDay());
        db.main()->save();
        // Sorted by title, the order in which the combo box is expected to offer its entries.
        contacts = VqSafeArrayController::create(
            db.main(), ContactSchema::entityName.toString(), std::nullopt,
            QList<platform::SortDescriptor> {platform::SortDescriptor(QStringLiteral("title"))});
        window.resize(400, 200);
        // Widgets added to this layout become children of the window, which deletes them; tests
        // need not.
        new QVBoxLayout(&window);
    }

    void lock()
    {
        SettingsSchema::vqSingleton(*db.main())->setSRevisionSafetyMode(1);
        document->setConfirmed(true);
        db.main()->save();
        // An ASSERT inside a helper leaves the helper alone: the calling test runs on, with the
        // failure recorded.
        ASSERT_TRUE(document->vqIsLocked());
    }

    QKComboBox *comboBox()
    {
        auto *box = new QKComboBox;
        window.layout()->addWidget(box);
        box->setArrayController(contacts.get());
        box->setRepresentedObject(document, QStringLiteral("contact"));
        window.show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method has to
        // return the box.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        box->lineEdit()->setFocus();
        return box;
    }

    // Unlike comboBox, leaves the focus alone; tests set or clear it as they need. The popover
    // gets a plain label, enough to see it open and close.
    DateTextField *dateField()
    {
        auto *field = new DateTextField;
        window.layout()->addWidget(field);
        field->bindValue(document, QStringLiteral("date"));
        field->setPopover(new platform::Popover(field));
        field->popover()->setContentWidget(new QLabel(QStringLiteral("calendar")));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return field;
    }

    // The order matters: members are destroyed from the last to the first, so the window and its
    // widgets go before the contacts and the document they are bound to, and the database goes
    // last.
    dbtest::LibraryDatabase db;
    std::shared_ptr<DocumentSchema> document;
    std::unique_ptr<VqSafeArrayController> contacts;
    QWidget window;
};

TEST_F(InfoWidgetsTest, ComboTypingCompletesAndFilters)
{
    QKComboBox *box = comboBox();
    testsupport::typeText(box->lineEdit(), QStringLiteral("mü"));
    // The match ignores case and keeps the typed letters as they are, so "mü" is completed with
    // "ller GmbH" and not replaced by the title's capital M. The added part is selected, so the
    // next key overwrites it.
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("müller GmbH"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("ller GmbH"));
    EXPECT_EQ(box->offeredTitles(), QStringList {QStringLiteral("Müller GmbH")});

    // Text that no title begins with stays as typed; the list shows the titles containing it.
    box->lineEdit()->clear();
    testsupport::typeText(box->lineEdit(), QStringLiteral("er"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("er"));
    EXPECT_EQ(box->offeredTitles(),
              QStringList({QStringLiteral("Meyer AG"), QStringLiteral("Müller GmbH")}));
    // Taking letters away fills nothing in.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("e"));
}

TEST_F(InfoWidgetsTest, ComboCommitChoosesMakesOrClears)
{
    QKComboBox *box = comboBox();
    // Blanks around the text and its case do not matter for the match; afterwards the box shows
    // the title as stored.
    box->commitValue(QStringLiteral(" acme "));
    EXPECT_EQ(document->contact(), QStringLiteral("c-AC"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("ACME"));

    // No contact has this title, so one is made. It must live in the document's own context for
    // the document to find it by uid and for one save to cover both.
    box->commitValue(QStringLiteral("Zeta Werke"));
    const auto made = vqGetRecord<ContactSchema>(db.main().get(), document->contact());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Zeta Werke"));
    EXPECT_EQ(made->managedObjectContext(), db.main().get());

    // Blanks alone count as empty and take the contact away; no contact with a blank title is
    // made.
    box->commitValue(QStringLiteral("   "));
    EXPECT_FALSE(document->contact());
}

TEST_F(InfoWidgetsTest, ComboWithActionHandsOverAndWritesNothing)
{
    QKComboBox *box = comboBox();
    QKComboBox *received = nullptr;
    // With an action set, a commit passes the box to it and leaves the document alone, even for a
    // title that exists.
    box->setAction([&](QKComboBox *sender) { received = sender; });
    box->commitValue(QStringLiteral("ACME"));
    EXPECT_EQ(received, box);
    EXPECT_FALSE(document->contact());
}

TEST_F(InfoWidgetsTest, ComboFollowsTheRecordAndRefusesALockedOne)
{
    QKComboBox *box = comboBox();
    document->setContact(QStringLiteral("c-Me"));
    // The change was made on the record, not in the box. Waiting runs the event loop, so an update
    // that arrives later counts as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->lineEdit()->text() == u"Meyer AG"; }));
    lock();
    box->commitValue(QStringLiteral("ACME"));
    EXPECT_EQ(document->contact(), QStringLiteral("c-Me"));
    // Empty text would clear the contact of an unlocked document, so clearing is tried besides
    // choosing.
    box->commitValue(QString());
    EXPECT_EQ(document->contact(), QStringLiteral("c-Me"));
}

TEST_F(InfoWidgetsTest, DateArrowKeysStepTheEditedText)
{
    // The texts are typed in the form the field shows, day first.
    const testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    DateTextField *field = dateField();
    // Without a modifier the arrows step a day, with Alt a month and with Control a year. A day
    // the target month lacks becomes its last one: 31 January plus a month is 29 February 2024,
    // and 29 February 2024 less a year is 28 February 2023.
    const struct
    {
        QString text;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QDate expected;
    } cases[] = {
        {QStringLiteral("31.01.2024"), Qt::NoModifier, Qt::Key_Up, {2024, 2, 1}},
        {QStringLiteral("01.03.2024"), Qt::NoModifier, Qt::Key_Down, {2024, 2, 29}},
        {QStringLiteral("29.02.2024"), Qt::ControlModifier, Qt::Key_Down, {2023, 2, 28}},
        {QStringLiteral("31.01.2024"), Qt::AltModifier, Qt::Key_Up, {2024, 2, 29}},
        {QStringLiteral("15.06.2024"), Qt::AltModifier, Qt::Key_Down, {2024, 5, 15}},
        {QStringLiteral("15.06.2024"), Qt::ControlModifier, Qt::Key_Up, {2025, 6, 15}},
        // Text that is no date steps from the stored date.
        {QStringLiteral("soon-ish"), Qt::NoModifier, Qt::Key_Up, {2024, 5, 4}},
    };
    field->setFocus();
    for (const auto &test : cases) {
        field->setText(test.text);
        QTest::keyClick(field, test.key, test.modifiers);
        // The expected text goes through the transformer, so the row checks the date reached and
        // not the locale's way of writing it.
        EXPECT_EQ(field->text(), QKShortDateTransformer::stringFromDate(test.expected.startOfDay()))
            << test.text.toStdString();
    }
    // Only editing changed: the document takes the date when editing ends.
    EXPECT_EQ(document->date(), QDate(2024, 5, 3).startOfDay());
}

TEST_F(InfoWidgetsTest, DateWithoutStoredValueStepsFromNow)
{
    document->setDate(std::nullopt);
    DateTextField *field = dateField();
    // Neither the text nor the document gives a date to start from, so the step of one day counts
    // from the current time.
    field->setText(QStringLiteral("?"));
    field->step(1, 0, 0);
    EXPECT_EQ(field->text(),
              QKShortDateTransformer::stringFromDate(QDateTime::currentDateTime().addDays(1)));
}

TEST_F(InfoWidgetsTest, DateClickOpensThePopoverAndTodayWritesNow)
{
    DateTextField *field = dateField();
    field->clearFocus();
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->popover()->isVisible());
    // The second of slack keeps the comparison valid if the stored date carries no fraction of a
    // second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Writes to the document at once and closes the popover, with no end of editing needed.
    field->setToday();
    EXPECT_FALSE(field->popover()->isVisible());
    ASSERT_TRUE(document->date());
    EXPECT_GE(*document->date(), before); // the moment, not the start of the day
}

TEST_F(InfoWidgetsTest, LockedDateChangesNothingAndOpensNoPopover)
{
    // Locked before the field is bound, so the field meets a locked document from the start.
    lock();
    DateTextField *field = dateField();
    const QString shown = field->text();
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(field->popover()->isVisible());
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), shown);
    // Called directly, past the popover that would not open: the method itself has to respect the
    // lock.
    field->setToday();
    EXPECT_EQ(document->date(), QDate(2024, 5, 3).startOfDay());
}

// Content as high as the number of lines in the document's title.
class LinesField : public VqDeclarativeInfoController
{
public:
    // Counts the views built, so that a test can tell rebuilt content from a new hosting view.
    int made = 0;

protected:
    QWidget *createDeclarativeView(const std::shared_ptr<DocumentSchema> &shown) override
    {
        ++made;
        auto *label = new QLabel(shown->title().value_or(QString()));
        // 20 pixels a line: "one\ntwo\nthree" has two breaks, so 3 times 20 makes 60. A missing
        // title counts as one empty line.
        label->setFixedHeight(20 * int(label->text().count(u'\n') + 1));
        return label;
    }
};

TEST_F(InfoWidgetsTest, DeclarativeFieldMakesOneHostingViewAndFollowsItsContent)
{
    auto *field = new LinesField;
    // An empty variant stands for no document, and no hosting view is made for it.
    field->setRepresentedObject(QVariant());
    EXPECT_FALSE(field->hostingView());

    document->setTitle(QStringLiteral("one"));
    field->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(document)));
    QWidget *hosting = field->hostingView();
    ASSERT_TRUE(hosting);
    EXPECT_EQ(field->view()->height(), 20);

    auto other = DocumentSchema::vqNewDocument(*db.main());
    other->setTitle(QStringLiteral("one\ntwo\nthree"));
    field->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(other)));
    // The second document swaps the content inside the same hosting view: two views were built,
    // one per document, and the height follows from 20 to 60.
    EXPECT_EQ(field->hostingView(), hosting);
    EXPECT_EQ(field->made, 2);
    EXPECT_EQ(field->view()->height(), 60);
    // The field was made with plain new and has no parent here, so the test gives it up itself,
    // after its last use.
    field->release();
}

} // namespace
