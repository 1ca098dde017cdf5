// The list's actions through the real list controller in a library window: its table's
// context menu and the window's command routing.
#include "Database/Schema/document-schema.h"
#include "Library/Views/qk-folvara-window.h"
#include "Lists/Views/qk-document-list-actions.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/list-actions-test-support.h"
#include "Platform/PDF/pdf-document.h"
#include "list-menu-test-support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace listtest;
using exporttest::DocumentSpec;
using exporttest::pdfOfPages;

namespace {

using ListControllerWindow = listtest::LibraryListWindow<QKDocumentListViewController>;

QMessageBox *openQuestion()
{
    return visibleMessageBox();
}

} // namespace

TEST(DocumentListControllerActions, TheWindowRoutesTheListsCommandsToItsActions)
{
    ListLibrary fixture;
    fixture.settings()->setSShowReference(true);
    // Three documents starting at 20 take 20, 21 and 22, and leave the counter at 23 for the next
    // one.
    fixture.settings()->setSReferenceCounter(20);
    fixture.addDocuments({{"a"}, {"b"}, {"c"}});
    ListControllerWindow list(fixture);
    ASSERT_EQ(list.list->arrayController()->arrangedDocuments().size(), 3u);
    list.list->arrayController()->setSelectionIndexes({0, 1, 2});

    // No menu is involved here: the commands go in with the window as their starting point and no
    // sender, so the router has to find the list's actions by itself.
    auto &router = platform::CommandRouter::shared();
    EXPECT_TRUE(router.validate("doConfirm:", nullptr, list.window.get()));
    EXPECT_TRUE(router.perform("doConfirm:", nullptr, list.window.get()));
    QStringList references;
    for (const auto &document : list.list->arrayController()->arrangedDocuments()) {
        EXPECT_TRUE(document->confirmed());
        references.append(document->name().value_or(QString()));
    }
    // Sorted because the test does not fix which document gets which number, only that each number
    // is used once.
    references.sort();
    EXPECT_EQ(references, (QStringList {"20", "21", "22"}));
    EXPECT_EQ(fixture.settings()->sReferenceCounter(), 23);
    // With all selected documents confirmed there is nothing left to confirm, so the same command
    // is now refused.
    EXPECT_FALSE(router.validate("doConfirm:", nullptr, list.window.get()));

    EXPECT_TRUE(router.perform("doSortByCategory:", nullptr, list.window.get()));
    EXPECT_EQ(list.list->sortByField(), "vqCategory.title");
}

// Follows a merge from the right-click through the question to the finished file. The page counts
// 2, 3 and 1 differ, so the total shows whether a document was left out or added twice.
TEST(DocumentListControllerActions, AMergeFromTheContextMenuJoinsOntoTheClickedRow)
{
    ListLibrary fixture;
    fixture.addDocuments({DocumentSpec("target", {}, pdfOfPages(2)),
                          DocumentSpec("A", {}, pdfOfPages(3)),
                          DocumentSpec("B", {}, pdfOfPages(1))});
    ListControllerWindow list(fixture);
    // The list has its own sort order, so the row is looked up by title instead of assumed from
    // the order of creation.
    const int target = list.rowOf("target");
    ASSERT_GE(target, 0);
    // All three rows are selected, the target included; the click then decides which of them the
    // others are joined onto.
    list.list->arrayController()->setSelectionIndexes({0, 1, 2});

    QMenu *menu = list.rightClick(target);
    ASSERT_TRUE(menu);
    EXPECT_EQ(list.selectedTitles().size(), 3); // inside the selection: kept
    QAction *merge = ListControllerWindow::item(menu, "doMergeDocuments:");
    ASSERT_TRUE(merge && merge->isVisible() && merge->isEnabled());
    merge->trigger();
    menu->close();
    QMessageBox *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = openQuestion()) != nullptr; }, 5000));
    // The question counts the documents that are merged in: three selected, less the clicked one,
    // makes 2.
    EXPECT_TRUE(question->informativeText().contains("2"))
        << question->informativeText().toStdString();
    for (QAbstractButton *button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole)
            button->click();
    }
    // The document is fetched by its uid, so the pages are checked on what the library holds for
    // the target.
    const auto targetDocument = fixture.document(
        *list.list->arrayController()->arrangedDocuments().at(std::size_t(target))->uid());
    // The merge may still be running after the click, so the file is read again until it has 2 + 3
    // + 1 = 6 pages. A document without data gives no PDF and counts as not ready.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] {
        const auto pdf
            = platform::PDFDocument::fromData(targetDocument->vqAssetData().value_or(QByteArray()));
        return pdf && pdf->pageCount() == 6;
    }));
    // Counts the pages a second time with a separate helper, so the result does not rest on one
    // reader alone.
    EXPECT_EQ(popplerPageCount(targetDocument->vqAssetData().value_or(QByteArray())), 6);
}

TEST(DocumentListControllerActions, ConfirmWithAltHeldPaysOnlyWhilePaymentsAreShown)
{
    ListLibrary fixture;
    // Both documents carry this date, and it is the payment date expected for the one that gets
    // paid.
    const QDateTime dated = QDate(2026, 3, 3).startOfDay();
    fixture.addDocuments({{"shown", {{"date", dated}}}, {"hidden", {{"date", dated}}}});
    ListControllerWindow list(fixture);
    auto &router = platform::CommandRouter::shared();
    // Each round uses a document of its own, because confirming changes it: the first with
    // payments shown, the second with them hidden.
    for (const bool showPayment : {true, false}) {
        fixture.settings()->setSShowPayment(showPayment);
        const int row = list.rowOf(showPayment ? "shown" : "hidden");
        list.list->arrayController()->setSelectionIndexes({row});
        // Taken before the command runs, so the checks below stay on this document even if the
        // list moves its rows.
        const auto document
            = list.list->arrayController()->arrangedDocuments().at(std::size_t(row));
        // The command itself carries no modifier, so Alt has to be held down by a key event while
        // it runs. It is released right afterwards so that the next round starts with the key up.
        QTest::keyPress(list.window.get(), Qt::Key_Alt, Qt::AltModifier);
        EXPECT_TRUE(router.perform("doConfirm:", nullptr, list.window.get()));
        QTest::keyRelease(list.window.get(), Qt::Key_Alt);
        EXPECT_TRUE(document->confirmed());
        // With payments hidden, Alt changes nothing: the document is confirmed but gets no payment
        // date.
        EXPECT_EQ(document->paymentDate(), showPayment ? std::optional(dated) : std::nullopt);
    }
}
