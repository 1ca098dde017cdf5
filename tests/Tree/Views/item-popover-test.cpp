// The item settings popover of contact, category and tag rows in a real library window: its
// rows per kind, what each field stores, its buttons and keys, and a record that goes while
// the popover is open.
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/Views/app-doc-type-segmented-control.h"
#include "Libs/UI/Views/vq-lazy-text-field.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/notification-center.h"
#include "Tree/Views/qk-info-in-out-contact-view.h"
#include "Tree/Views/qk-settings-popover-view.h"
#include "window-content-support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Each test calls openLibrary() first, makes its records and opens the popover on a row. The
// popover is shared by the whole program, so a test must not rely on it being new, and it is
// closed after each test.
class ItemPopover : public testing::Test, public contenttest::WindowContent
{
public:
    ItemPopover() : WindowContent(contenttest::Layout::classic) { }
    // The observer goes first, because it points to this fixture and closing the popover may still
    // store an edit and save.
    void TearDown() override
    {
        TearDownSaves();
        if (platform::Popover *popover = QKSourceListHost::sharedPopover())
            popover->close();
    }

    // Opens the popover by posting the notification with the row's node and a rectangle for its
    // button. Returns null when the row or the popover does not appear in time, so callers assert
    // the result before using it.
    QKSettingsPopoverView *openPopover(const QString &uid)
    {
        if (!waitForNode(uid))
            return nullptr;
        const QModelIndex index = tree()->indexForUID(uid);
        // The row has to be scrolled into view before its rectangle is read, as the popover is
        // placed beside that rectangle.
        outline().scrollTo(index);
        const QRect row = outline().visualRect(index);
        // The rectangle is 16 wide and starts 20 left of the row's right edge: with an edge at 299
        // it covers 279 to 294.
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShowTreeItemPopover, QKTreeController::nodeForIndex(index),
            {{QStringLiteral("sender"), QRect(row.right() - 20, row.top(), 16, row.height())}});
        if (!waitFor([&] { return view() && view()->isVisible(); }))
            return nullptr;
        return view();
    }
    // Looks the view up anew on each call and gives null when there is no popover or its content
    // is of another kind. The wait in openPopover() relies on this while the popover is still
    // being made.
    static QKSettingsPopoverView *view()
    {
        platform::Popover *popover = QKSourceListHost::sharedPopover();
        return popover ? qobject_cast<QKSettingsPopoverView *>(popover->contentWidget()) : nullptr;
    }
    // The popover object can outlive its closing, so its visibility decides, not its existence.
    static bool isOpen()
    {
        platform::Popover *popover = QKSourceListHost::sharedPopover();
        return popover && popover->isVisible();
    }
    // Types into the field and moves the focus on, as leaving the field does.
    static void type(VqLazyTextField *field, const QString &text, bool replace = true)
    {
        field->setFocus(Qt::MouseFocusReason);
        if (replace)
            field->selectAll();
        // Typing an empty string sends no keys and would leave the selected text in place, so it
        // is deleted instead.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
        field->clearFocus();
    }
    // Runs `answer` on the alert the next modal loop shows.
    static void answerNextAlert(const QString &button)
    {
        QTimer::singleShot(30, [button] {
            auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!alert)
                return;
            for (QAbstractButton *b : alert->buttons()) {
                if (b->text() == vqLocalized(button))
                    b->click();
            }
        });
    }
    // Notes each save of the main context from now until the test ends.
    void watchSaves()
    {
        m_saveObserver = moc->addDidSaveObserver([this](const auto &) { saved = true; });
    }
    void TearDownSaves()
    {
        if (m_saveObserver)
            moc->removeObserver(*m_saveObserver);
    }
    bool saved = false;

private:
    // Empty unless watchSaves() was called, in which case teardown has an observer to remove.
    std::optional<platform::ManagedObjectContext::ObserverId> m_saveObserver;
};

// The fields for IBAN and VAT ID are null for categories and tags, not merely hidden, so code
// using them has to check first.
TEST_F(ItemPopover, ContactsHaveDefaultsTypeIbanAndVatIdOthersOnlyTitleAndComment)
{
    ASSERT_TRUE(openLibrary());
    struct Case
    {
        const char *entity;
        bool contact;
    };
    for (const Case &c : {Case {"ContactSchema", true}, Case {"CategorySchema", false},
                          Case {"TagSchema", false}}) {
        const QString uid = record(c.entity, QStringLiteral("Row"), {{"notes", "A note"}});
        QKSettingsPopoverView *popover = openPopover(uid);
        ASSERT_TRUE(popover) << c.entity;
        EXPECT_EQ(popover->titleField()->text(), QStringLiteral("Row"));
        EXPECT_EQ(popover->commentField()->text(), QStringLiteral("A note"));
        EXPECT_EQ(popover->ibanField() != nullptr, c.contact) << c.entity;
        EXPECT_EQ(popover->vatIdField() != nullptr, c.contact) << c.entity;
        EXPECT_EQ(popover->findChild<QKInfoInOutContactView *>() != nullptr, c.contact);
        EXPECT_EQ(popover->findChild<QLabel *>(QStringLiteral("defaultsHeading")) != nullptr,
                  c.contact);
        EXPECT_EQ(popover->width(), 416);
        // Beside the row's button, on its right.
        EXPECT_EQ(QKSourceListHost::sharedPopover()->shownEdge(), Qt::RightEdge);
        // The next round must not start while this popover is still visible, or openPopover()
        // could return the view of the previous record.
        popover->okButton()->click();
        EXPECT_TRUE(waitFor([] { return !isOpen(); }));
    }
}

// Each field stores and saves when it loses the focus, and a save needs a value that differs from
// the stored one. IBAN and VAT ID lose all spaces and become upper case, as in " de89 3704 …" to
// "DE893704…", and the field then shows the stored form.
TEST_F(ItemPopover, FieldsStoreWhatIsTypedIbanAndVatIdCompact)
{
    ASSERT_TRUE(openLibrary());
    const QString contact = record("ContactSchema", QStringLiteral("Acme"));
    QKSettingsPopoverView *popover = openPopover(contact);
    ASSERT_TRUE(popover);
    // Started after the record was made and the popover opened, so that just the edits below can
    // set the flag.
    watchSaves();

    // Focus in and out without a change: nothing saved.
    popover->titleField()->setFocus(Qt::MouseFocusReason);
    popover->commentField()->setFocus(Qt::MouseFocusReason);
    popover->commentField()->clearFocus();
    EXPECT_FALSE(saved);
    // Typing and restoring the old text saves nothing either.
    type(popover->titleField(), QStringLiteral("Acme"));
    EXPECT_FALSE(saved);

    type(popover->ibanField(), QStringLiteral(" de89 3704 0044 0532 0130 00"));
    EXPECT_EQ(valueOf(contact, "iban").toString(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(popover->ibanField()->text(), QStringLiteral("DE89370400440532013000"));
    type(popover->vatIdField(), QStringLiteral("de 123 456  789 "));
    EXPECT_EQ(valueOf(contact, "vatId").toString(), QStringLiteral("DE123456789"));
    EXPECT_EQ(popover->vatIdField()->text(), QStringLiteral("DE123456789"));

    type(popover->commentField(), QStringLiteral("Pays late"));
    EXPECT_EQ(valueOf(contact, "notes").toString(), QStringLiteral("Pays late"));
    // Clearing the title stores an empty string, not a null value, which is why the test checks
    // isValid() before comparing the text.
    type(popover->titleField(), QString());
    EXPECT_TRUE(valueOf(contact, "title").isValid());
    EXPECT_EQ(valueOf(contact, "title").toString(), QString());
    EXPECT_FALSE(moc->hasChanges());
}

// The text is typed without leaving the field, unlike in type(), so the edit is still pending when
// the popover closes. Each way of closing has to store it, or the last words typed would be lost.
TEST_F(ItemPopover, AnEditIsKeptHoweverThePopoverCloses)
{
    ASSERT_TRUE(openLibrary());
    const QString tag = record("TagSchema", QStringLiteral("Urgent"));
    struct Case
    {
        const char *how;
        std::function<void(QKSettingsPopoverView *)> close;
    };
    const Case cases[] = {
        {"OK", [](QKSettingsPopoverView *p) { p->okButton()->click(); }},
        {"Ctrl+Return",
         [](QKSettingsPopoverView *p) {
             QTest::keyClick(p->titleField(), Qt::Key_Return, Qt::ControlModifier);
         }},
        {"Escape",
         [](QKSettingsPopoverView *p) { QTest::keyClick(p->titleField(), Qt::Key_Escape); }},
        {"outside click",
         [](QKSettingsPopoverView *) { QKSourceListHost::sharedPopover()->hide(); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        QKSettingsPopoverView *popover = openPopover(tag);
        ASSERT_TRUE(popover) << c.how;
        popover->titleField()->setFocus(Qt::MouseFocusReason);
        // Without the focus the field might have stored its text already or have no edit to store,
        // and the case would prove nothing.
        ASSERT_TRUE(popover->titleField()->isFocused());
        // The number makes each title new, from "Urgent 1" to "Urgent 4". If a close dropped its
        // edit, the record would still show the title of the case before.
        const QString title = QStringLiteral("Urgent %1").arg(++n);
        popover->titleField()->selectAll();
        QTest::keyClicks(popover->titleField(), title);
        c.close(popover);
        EXPECT_TRUE(waitFor([] { return !isOpen(); })) << c.how;
        EXPECT_EQ(valueOf(tag, "title").toString(), title) << c.how;
    }
}

// The record starts archived, so the button offers the opposite. One click clears the flag, saves
// and closes, and a newly opened popover shows the other label.
TEST_F(ItemPopover, ArchiveTogglesAndCloses)
{
    ASSERT_TRUE(openLibrary());
    const QString category = record("CategorySchema", QStringLiteral("Old"), {{"archived", true}});
    QKSettingsPopoverView *popover = openPopover(category);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->archiveButton()->text(), vqLocalized(QStringLiteral("Unarchive")));
    popover->archiveButton()->click();
    EXPECT_FALSE(valueOf(category, "archived").toBool());
    EXPECT_FALSE(moc->hasChanges());
    EXPECT_TRUE(waitFor([] { return !isOpen(); }));
    popover = openPopover(category);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->archiveButton()->text(), vqLocalized(QStringLiteral("Archive")));
}

// Deleting marks the record and keeps it readable. It also archives the contact and takes it off
// its documents, so that none points to a deleted contact, and all of this is saved in one go.
TEST_F(ItemPopover, DeleteAsksAndCancelKeepsThePopoverOpen)
{
    ASSERT_TRUE(openLibrary());
    const QString contact = record("ContactSchema", QStringLiteral("Acme"));
    const QString doc = document({{"contact", contact}});
    QKSettingsPopoverView *popover = openPopover(contact);
    ASSERT_TRUE(popover);

    // The answer has to be queued before the click, which blocks in the alert. After Cancel the
    // same popover is used again for the second try.
    answerNextAlert(QStringLiteral("Cancel"));
    popover->deleteButton()->click();
    EXPECT_TRUE(isOpen());
    EXPECT_FALSE(valueOf(contact, "deleted_").toBool());

    answerNextAlert(QStringLiteral("Delete"));
    popover->deleteButton()->click();
    EXPECT_TRUE(valueOf(contact, "deleted_").toBool());
    EXPECT_TRUE(valueOf(contact, "archived").toBool());
    EXPECT_TRUE(valueOf(doc, "contact").isNull());
    EXPECT_FALSE(moc->hasChanges());
    EXPECT_TRUE(waitFor([] { return !isOpen(); }));
}

// The check box tells whether the contact has a default kind, and the segment tells which: 0
// debit, 1 credit, 2 the default document type. Without a kind the segments are disabled and rest
// on 0.
TEST_F(ItemPopover, TheDefaultKindOfAContact)
{
    ASSERT_TRUE(openLibrary());
    struct Case
    {
        std::optional<QString> doctype;
        bool checked;
        int segment;
    };
    const Case cases[] = {
        {std::nullopt, false, 0},
        {DocumentSchema::debitDoctype.toString(), true, 0},
        {DocumentSchema::creditDoctype.toString(), true, 1},
        {DocumentSchema::defaultDoctypeUid.toString(), true, 2},
        {QStringLiteral("77c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"), true, 1}, // another kind: credit
    };
    for (const Case &c : cases) {
        // A contact without a kind gets no `doctype` value at all, which differs from one with an
        // empty value.
        QVariantMap values;
        if (c.doctype)
            values.insert(QStringLiteral("doctype"), *c.doctype);
        const QString contact = record("ContactSchema", QStringLiteral("Kind"), values);
        QKSettingsPopoverView *popover = openPopover(contact);
        ASSERT_TRUE(popover);
        auto *kind = popover->findChild<QKInfoInOutContactView *>();
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->checkBox()->isChecked(), c.checked);
        EXPECT_EQ(kind->segmentedControl()->selectedSegment(), c.segment);
        EXPECT_EQ(kind->segmentedControl()->isEnabled(), c.checked);
        popover->okButton()->click();
        ASSERT_TRUE(waitFor([] { return !isOpen(); }));
    }

    // The second half goes the other way, from clicks to the stored value, starting from a contact
    // without a kind.
    const QString contact = record("ContactSchema", QStringLiteral("Switch"));
    QKSettingsPopoverView *popover = openPopover(contact);
    ASSERT_TRUE(popover);
    auto *kind = popover->findChild<QKInfoInOutContactView *>();
    // Switching the default on stores the segment already selected, which is 0, so the contact
    // becomes debit without a further click.
    kind->checkBox()->click();
    EXPECT_EQ(valueOf(contact, "doctype").toString(), DocumentSchema::debitDoctype.toString());
    EXPECT_FALSE(moc->hasChanges()) << "saved at once";
    EXPECT_TRUE(kind->segmentedControl()->isEnabled());
    AppDocTypeSegmentedControl *segments = kind->segmentedControl();
    const QPoint document = segments->segmentRect(2).center();
    // Press and release at the same point make up one click on the third segment.
    QTest::mousePress(segments, Qt::LeftButton, {}, document);
    QTest::mouseRelease(segments, Qt::LeftButton, {}, document);
    EXPECT_EQ(valueOf(contact, "doctype").toString(), DocumentSchema::defaultDoctypeUid.toString());
    EXPECT_EQ(segments->selectedSegment(), 2);
    EXPECT_FALSE(moc->hasChanges());
    // Switching the default off stores null, not the last segment, so the contact has no kind
    // again.
    kind->checkBox()->click();
    EXPECT_TRUE(valueOf(contact, "doctype").isNull());
    EXPECT_FALSE(segments->isEnabled());
}

// The title has a pending edit when the record goes. That edit must be dropped, as storing it
// would write to a deleted record.
TEST_F(ItemPopover, ARecordDeletedElsewhereLeavesOnlyTheButtonsAndNothingIsWritten)
{
    ASSERT_TRUE(openLibrary());
    const QString contact = record("ContactSchema", QStringLiteral("Acme"));
    QKSettingsPopoverView *popover = openPopover(contact);
    ASSERT_TRUE(popover);
    // The popover may destroy the field once the record is gone. The guarded pointer then turns
    // null, and the wait below accepts either a destroyed or a hidden field.
    QPointer<VqLazyTextField> title = popover->titleField();
    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(title, QStringLiteral(" changed"));

    // Another device deletes the record; the change arrives in the main context.
    moc->performAndWait([&] { vqGetRecord<BaseSchema>(moc.get(), contact)->setVqIsDeleted(true); });
    vqSaveAndHandleError(*moc);
    ASSERT_TRUE(waitFor([&] { return !title || !title->isVisible(); }));
    EXPECT_TRUE(popover->okButton()->isVisible());
    EXPECT_TRUE(popover->archiveButton()->isVisible());
    // Started after the deletion has been saved, so that the flag speaks for the archive button
    // alone. The button still closes the popover but must not write.
    watchSaves();
    popover->archiveButton()->click();
    EXPECT_FALSE(saved);
    EXPECT_EQ(valueOf(contact, "title").toString(), QStringLiteral("Acme"));
    EXPECT_TRUE(waitFor([] { return !isOpen(); }));

    // Made for a record that is already gone: the buttons alone.
    QKSettingsPopoverView gone(vqGetRecordIncludingDeleted<BaseSchema>(moc.get(), contact));
    EXPECT_FALSE(gone.titleField());
    EXPECT_FALSE(gone.commentField());
    EXPECT_TRUE(gone.okButton());
}

// A notification without a node is the request to close, so a popover has to be open first for the
// test to mean anything.
TEST_F(ItemPopover, PostingWithoutNodeClosesIt)
{
    ASSERT_TRUE(openLibrary());
    const QString tag = record("TagSchema", QStringLiteral("Urgent"));
    ASSERT_TRUE(openPopover(tag));
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShowTreeItemPopover);
    EXPECT_TRUE(waitFor([] { return !isOpen(); }));
    // A row without popover content opens none.
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShowTreeItemPopover,
        QKTreeController::nodeForIndex(tree()->indexForUID(QStringLiteral("all"))));
    // There is no event to wait for when nothing should happen, so the event loop runs briefly to
    // give a wrongly opened popover the chance to appear.
    QTest::qWait(20);
    EXPECT_FALSE(isOpen());
}

} // namespace
