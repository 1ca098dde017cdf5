/*
 * Tests page edits made through the context menu or by command. The view applies an edit to the
 * document it shows at once, while a store step on the library's queue writes it to the asset
 * later. So the tests compare shownPages() right after an edit and call drain() before they read
 * storedPages() or the asset's name, which tells the edit that was stored last. The hook that runs
 * with a store step records its label, slows it down or changes the library's state meanwhile. The
 * later tests cover a closing library, a failing store, a locked document and the removal of the
 * file.
 */
#include "Library/qk-folvara-library.h"
#include "PDF/Views/qk-pdf-drop-target-view.h"
#include "pdf-menu-fixture.h"
#include "support/full-disk.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <thread>

using namespace panetest;

namespace {

// Builds the expected pages from sheet numbers that count from 1, as sheetsPdf() writes them, all
// unrotated. {1, 3, 2} stands for "Sheet 1", "Sheet 3", "Sheet 2".
QList<PageState> sheets(std::initializer_list<int> order)
{
    QList<PageState> states;
    for (int sheet : order)
        states.append({QStringLiteral("Sheet %1").arg(sheet), 0});
    return states;
}

} // namespace

TEST_F(MenuFixture, MovingPageThreeOfFiveUpStoresTheShownPagesUnderItsLabel)
{
    const auto document = storedDocument(QStringLiteral("five"), sheetsPdf(5));
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(document, false);

    // Page indexes start at 0, so index 2 is the page that the menu calls "Page 3 of 5".
    QMenu *menu = rightClick(pageCentre(2));
    ASSERT_TRUE(menu);
    QAction *title = entry(menu, QStringLiteral("Page 3 of 5"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isEnabled());
    entry(menu, QStringLiteral("Move page up"))->trigger();
    closeMenus();

    // Index 2 has changed places with index 1. This is checked before the drain, since the view
    // must not wait for the store.
    EXPECT_EQ(shownPages(), sheets({1, 3, 2, 4, 5}));
    drain();
    // The asset takes its file name from the label of the step.
    EXPECT_EQ(assetName(document), QStringLiteral("moved-page-up.pdf"));
    EXPECT_EQ(storedPages(document), shownPages());
    // The view kept what it showed: the stored bytes are its own edit.
    EXPECT_EQ(controller().documentLoads(), 1);
    EXPECT_EQ(storeSteps(), QStringList {QStringLiteral("moved-page-up")});
}

TEST_F(MenuFixture, MovesAtTheEndsAndTheOnlyPageChangeNothing)
{
    const auto five = storedDocument(QStringLiteral("ends"), sheetsPdf(5));
    const auto one = storedDocument(QStringLiteral("one"), sheetsPdf(1));
    view().setDisplayMode(PDFDisplayMode::singlePage);

    // From the application menu: the page in the centre of the view.
    show(five, false);
    view().goToFirstPage();
    // Without a sender there is no clicked page, so the command takes the one in the centre: the
    // first page cannot go up, nor the last one down.
    view().performCommand(QKPDFCommand::pageMoveUp, nullptr);
    view().goToLastPage();
    view().performCommand(QKPDFCommand::pageMoveDown, nullptr);
    EXPECT_EQ(shownPages(), sheets({1, 2, 3, 4, 5}));

    show(one, false);
    QMenu *menu = rightClick(pageCentre(0));
    ASSERT_TRUE(menu);
    QAction *remove = entry(menu, QStringLiteral("Remove page"));
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isEnabled());
    // Qt ignores trigger() on a disabled action, so this shows only that the menu entry does
    // nothing. The calls below reach the view without it.
    remove->trigger();
    closeMenus();
    // Sent anyway, past the menu.
    view().doPDFPageRemove(nullptr);
    view().performCommand(QKPDFCommand::pageRemove, nullptr);
    EXPECT_EQ(view().document()->pageCount(), 1);
    drain();
    // Covers both documents: commands without effect must not store an unchanged file either.
    EXPECT_TRUE(storeSteps().isEmpty());
    EXPECT_EQ(assetName(one), QStringLiteral("one.pdf"));
}

TEST_F(MenuFixture, TwoLeftTurnsMakeHalfATurnAndTwoStoreSteps)
{
    const auto document = storedDocument(QStringLiteral("turns"), sheetsPdf(2));
    show(document, false);
    // Both turns use this one point, so it has to lie on the page still after the first turn has
    // changed its shape.
    const QPoint page = pageCentre(1);
    choose(page, QStringLiteral("Rotate page to the left"));
    // Rotations stay within 0 to 270: a left turn from 0 gives 270 instead of -90, and the next
    // one 180.
    EXPECT_EQ(view().document()->page(1)->rotation(), 270);
    choose(page, QStringLiteral("Rotate page to the left"));
    EXPECT_EQ(view().document()->page(1)->rotation(), 180);
    EXPECT_EQ(view().document()->page(0)->rotation(), 0);
    drain();
    // With the library open, two edits of the same kind are not merged into one step.
    EXPECT_EQ(storeSteps(),
              (QStringList {QStringLiteral("rotated-left"), QStringLiteral("rotated-left")}));
    EXPECT_EQ(assetName(document), QStringLiteral("rotated-left.pdf"));
    EXPECT_EQ(
        storedPages(document),
        (QList<PageState> {{QStringLiteral("Sheet 1"), 0}, {QStringLiteral("Sheet 2"), 180}}));
}

TEST_F(MenuFixture, QuickEditsLandInTheirOrderWhateverTheQueueRunsAtOnce)
{
    const auto document = storedDocument(QStringLiteral("quick"), sheetsPdf(3));
    show(document, false);
    // Earlier steps take longer, so that steps left to run side by side would land backwards.
    std::atomic<int> started {0};
    // Takes the place of the fixture's hook, so storeSteps() records nothing in this test. The
    // counter is atomic because the steps run on the queue and not on the main thread.
    QKPDFView::setStoreStepHook([&](const QString &) {
        const int number = started++;
        // The first step sleeps 20 * 12 = 240 ms and the last one 12 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds((20 - number) * 12));
    });
    for (int edit = 0; edit < 20; ++edit) {
        // Sets the current page and scrolls to it as well, so that the command finds the same page
        // by either.
        view().currentPageIndex = edit % 3;
        view().goToPage(edit % 3);
        view().performCommand(QKPDFCommand::rotateRight, nullptr);
    }
    const QList<PageState> shown = shownPages();
    // Twenty edits over three pages give the first two 7 turns and the third 6. 7 * 90 = 630
    // leaves 270 after a full turn, and 6 * 90 = 540 leaves 180.
    EXPECT_EQ(shown,
              (QList<PageState> {{QStringLiteral("Sheet 1"), 270},
                                 {QStringLiteral("Sheet 2"), 270},
                                 {QStringLiteral("Sheet 3"), 180}}));
    drain();
    EXPECT_EQ(started.load(), 20);
    EXPECT_EQ(storedPages(document), shown);
    // The stores that finished meanwhile must not have put an older state back into the view.
    EXPECT_EQ(shownPages(), shown);
}

TEST_F(MenuFixture, AppendingAddsAPdfsPagesInOrderAndAPictureAsOnePage)
{
    const auto document = storedDocument(QStringLiteral("base"), sheetsPdf(2));
    const QString extra = importtest::writeFile(files + QStringLiteral("/extra.pdf"),
                                                sheetsPdf(3, QStringLiteral("Extra")));
    const QString picture = importtest::writeFile(
        files + QStringLiteral("/receipt.png"),
        importtest::encoded(importtest::scan({QStringLiteral("Receipt")}), "PNG"));
    show(document, false);

    // Through the panel, as the user chooses a file.
    const auto append = [&](const QString &path) {
        choose(pageCentre(0), QStringLiteral("Append PDF document..."));
        auto *panel = view().window()->findChild<QFileDialog *>(QStringLiteral("appendPanel"));
        ASSERT_TRUE(panel);
        // A window-modal panel does not block the caller, which lets choose() return while the
        // panel is still open.
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // The user types the file's path into the panel's name field.
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        // Makes sure that the panel has taken the typed path as its selection before it is
        // accepted.
        ASSERT_EQ(panel->selectedFiles(), QStringList {path});
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
        QCoreApplication::processEvents();
    };
    append(extra);
    QList<PageState> expected = sheets({1, 2});
    for (int page = 1; page <= 3; ++page)
        expected.append({QStringLiteral("Extra %1").arg(page), 0});
    EXPECT_EQ(shownPages(), expected);

    append(picture);
    // Two pages, three appended ones and the picture make 6, so the picture is at index 5. That
    // page has an image resolution because it holds an image.
    ASSERT_EQ(view().document()->pageCount(), 6);
    EXPECT_TRUE(view().document()->page(5)->finestImageResolution().has_value());
    drain();
    EXPECT_EQ(storeSteps(),
              (QStringList {QStringLiteral("added-page"), QStringLiteral("added-page")}));
    EXPECT_EQ(assetName(document), QStringLiteral("added-page.pdf"));
    EXPECT_EQ(storedPages(document).size(), 6);
}

TEST_F(MenuFixture, AFileThatIsNeitherPdfNorPictureIsNamedAndNothingIsStored)
{
    const auto document = storedDocument(QStringLiteral("kept"), sheetsPdf(2));
    show(document, false);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // A plain text, a file that starts like a PDF but breaks off, and an empty file with a
    // picture's name: neither the ending nor the header is enough to be taken.
    const Case cases[] = {
        {"notes.txt", "just some words"},
        {"broken.pdf", "%PDF-1.4\n1 0 obj << broken"},
        {"empty.png", ""},
    };
    for (const Case &bad : cases) {
        SCOPED_TRACE(bad.name);
        // Cleared for each file, so that the single alert expected below belongs to this one.
        alerts->alerts.clear();
        const QString path = importtest::writeFile(
            files + QLatin1Char('/') + QString::fromUtf8(bad.name), bad.bytes);
        EXPECT_FALSE(view().appendFile(path));
        ASSERT_EQ(alerts->alerts.size(), 1);
        EXPECT_TRUE(alerts->alerts.first().message.contains(QString::fromUtf8(bad.name)));
    }
    EXPECT_EQ(shownPages(), sheets({1, 2}));
    drain();
    EXPECT_TRUE(storeSteps().isEmpty());
    EXPECT_EQ(assetName(document), QStringLiteral("kept.pdf"));
}

TEST_F(MenuFixture, AStepOfAClosingLibraryOrOfAClosedPaneIsStillStored)
{
    const auto document = storedDocument(QStringLiteral("late"), sheetsPdf(2));
    show(document, false);
    // The library starts closing while the step runs: the close waits for it, so it stores.
    QKPDFView::setStoreStepHook(
        [this](const QString &) { library->setLibraryState(LibraryState::closing); });
    view().performCommand(QKPDFCommand::rotateRight, nullptr);
    drain();
    library->setLibraryState(LibraryState::ready);
    QCoreApplication::processEvents();
    EXPECT_EQ(assetName(document), QStringLiteral("rotated-right.pdf"));
    // value(0) gives an empty state if nothing could be read, so the check fails instead of
    // reaching past the end of the list.
    EXPECT_EQ(storedPages(document).value(0).rotation, 90);
    EXPECT_TRUE(alerts->alerts.isEmpty());

    // The window went right after the edit: the edit is still stored.
    QKPDFView::setStoreStepHook(
        [](const QString &) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    // The hook holds the step for 100 ms, so the pane is closed while the edit is still being
    // stored.
    view().performCommand(QKPDFCommand::rotateRight, nullptr);
    closePane();
    drain();
    EXPECT_EQ(assetName(document), QStringLiteral("rotated-right.pdf"));
    // The name is the same after both edits, so the rotation is what proves the second store: 90
    // from the first plus 90.
    EXPECT_EQ(storedPages(document).value(0).rotation, 180);
}

TEST_F(MenuFixture, EditsQueuedWhenTheLibraryClosesAreStoredBeforeTheCloseEnds)
{
    const auto document = storedDocument(QStringLiteral("closing"), sheetsPdf(3));
    // Copied now, because the library is destroyed below and the record has to be found again in
    // the new one.
    const QString uid = *document->uid();
    show(document, false);
    // The first step is slow, so that the others still wait in the queue when the close
    // cancels it.
    std::atomic<int> started {0};
    QKPDFView::setStoreStepHook([&](const QString &) {
        if (started++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    // Page 0 comes twice, so it ends at 180 and pages 1 and 2 at 90. The stored file matches only
    // if the last edit is in it.
    for (int page : {0, 1, 2, 0}) {
        view().currentPageIndex = page;
        view().goToPage(page);
        view().performCommand(QKPDFCommand::rotateRight, nullptr);
    }
    const QList<PageState> shown = shownPages();
    ASSERT_EQ(shown.value(0).rotation, 180);
    closePane();
    library->close();
    // The edit under way when the close began, then only the last, which holds the others.
    EXPECT_LE(started.load(), 2);
    EXPECT_TRUE(alerts->alerts.isEmpty());

    library.reset();
    open();
    // Read through a newly opened library, so the result comes from what was stored and not from
    // objects still in memory.
    const auto stored = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(storedPages(stored), shown);
}

// A store that fails (here: a full disk) is not kept quiet, and the view does not go on
// showing pages that the document does not hold.
TEST_F(MenuFixture, AnEditThatCannotBeStoredIsNamedToTheUserAndUndoneInTheView)
{
    const auto document = storedDocument(QStringLiteral("Hotel invoice"), sheetsPdf(2));
    show(document, false);
    const QList<PageState> before = shownPages();
    {
        // The limit holds until the end of this block. The drain has to stay inside it, or the
        // step could run once there is room again.
        FullDisk full;
        if (!full.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        view().performCommand(QKPDFCommand::rotateRight, nullptr);
        EXPECT_NE(shownPages(), before); // shown at once
        drain();
    }
    // The alert reaches the main thread after the step has failed, so the drained queue alone does
    // not mean that it is there.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !alerts->alerts.isEmpty(); }));
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_TRUE(alerts->alerts.first().message.contains(QStringLiteral("Hotel invoice")))
        << alerts->alerts.first().message.toStdString();
    EXPECT_FALSE(alerts->alerts.first().information.isEmpty());
    // The failed step has left the earlier asset in place, under its old name and with its old
    // pages.
    EXPECT_EQ(assetName(document), QStringLiteral("Hotel invoice.pdf"));
    EXPECT_EQ(shownPages(), before);
    EXPECT_EQ(storedPages(document), before);

    // With room again the next edit is stored, and the view keeps it.
    alerts->alerts.clear();
    view().performCommand(QKPDFCommand::rotateRight, nullptr);
    drain();
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_EQ(assetName(document), QStringLiteral("rotated-right.pdf"));
    EXPECT_EQ(storedPages(document), shownPages());
    EXPECT_NE(shownPages(), before);
}

TEST_F(MenuFixture, ALockedDocumentIgnoresEveryPageCommandAlsoFromAnEarlierMenu)
{
    const auto document = storedDocument(QStringLiteral("locked"), sheetsPdf(3));
    show(document, false);
    view().goToPage(1);
    // Opened before the lock, so its entries were made for a document that could still be edited.
    // They have to be refused when they are chosen, not just when the menu is built.
    QMenu *menu = rightClick(pageCentre(1));
    ASSERT_TRUE(menu);
    QList<QAction *> items;
    using namespace QKPDFCommand;
    const QStringList commands {pageMoveUp, pageMoveDown, rotateLeft, rotateRight,
                                pageRemove, appendPDF,    removePDF};
    // The page commands are in a submenu, so the actions are taken from there.
    for (QAction *action : menu->actions()) {
        if (action->menu())
            items = action->menu()->actions();
    }
    ASSERT_FALSE(items.isEmpty());
    lock(document);
    for (QAction *action : std::as_const(items)) {
        auto *item = qobject_cast<VqContextMenuItem *>(action);
        // Separators and entries without a command have nothing to send.
        if (!item || item->command().isEmpty())
            continue;
        SCOPED_TRACE(item->command().toStdString());
        item->trigger();
        // Past the router's validation too.
        view().performCommand(item->command(), item);
    }
    // Goes through the full list without a sender, so that a command missing from the submenu is
    // tried too.
    for (const QString &command : commands)
        view().performCommand(command, nullptr);
    closeMenus();
    // Appending must be refused before the panel opens, not after a file has been chosen.
    EXPECT_TRUE(view().window()->findChildren<QFileDialog *>().isEmpty());
    EXPECT_EQ(shownPages(), sheets({1, 2, 3}));
    EXPECT_TRUE(document->asset());
    drain();
    EXPECT_TRUE(storeSteps().isEmpty());
    EXPECT_EQ(assetName(document), QStringLiteral("locked.pdf"));
}

TEST_F(MenuFixture, RemovingThePdfEmptiesTheViewAndShowsTheDropTarget)
{
    const auto document = storedDocument(QStringLiteral("gone"), sheetsPdf(2));
    show(document, false);
    EXPECT_FALSE(pane().dropImage()->isVisible());
    choose(pageCentre(0), QStringLiteral("Remove PDF document"));
    QCoreApplication::processEvents();
    // Checked before the drain: the removal changes the document at once, and the original goes
    // with the asset.
    EXPECT_FALSE(document->asset());
    EXPECT_FALSE(document->assetOriginal());
    EXPECT_FALSE(view().document());
    EXPECT_TRUE(pane().dropImage()->isVisible());
    EXPECT_FALSE(view().isVisible());
    drain();
    // Removal has no new bytes to write, so it runs without a store step.
    EXPECT_TRUE(storeSteps().isEmpty());
}
