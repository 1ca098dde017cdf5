/*
 * Drives the PDF pane with generated PDFs and checks what a user would meet: scroll position, menu
 * state, loading overlays, buttons over recognised words, hover notifications and text selection.
 * Documents come from importPdf() or storedDocument(), and show() hands them to the pane and waits
 * for drawing and, by default, for the buttons. rerender() replaces the buttons, so pointers
 * fetched earlier must not be used after it. Mode and scaling live in user defaults shared by the
 * whole process, so SetUp() clears the stored values and tests that depend on a mode set it
 * themselves. The anonymous helpers measure dark pixels, record notifications and send synthetic
 * enter and leave events.
 */
#include "Database/Assets/asset-loading-state.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/UI/folvara-colors.h"
#include "PDF/Views/asset-loading-overlay-view.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-dates.h"
#include "Settings/UserDefaults/app-defaults-registrar.h"
#include "pdf-pane-fixture.h"
#include "support/decimal-literal.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <thread>

using namespace panetest;
using testsupport::dec;

namespace {

// The dark pixels of a picture inside a rectangle, as the rectangle they fill.
QRect inkIn(const QImage &image, const QRect &area)
{
    // Starts as a null rectangle, which the union ignores, so the first dark pixel defines it and
    // later ones stretch it. With no dark pixel it stays empty, which callers test with isEmpty().
    QRect ink;
    // Clipping keeps image.pixel() within the picture when the area sticks out. Without any
    // overlap the result is a null rectangle whose bottom lies above its top, so the loops do not
    // run.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Black print falls below 128, while the pale pixels that smoothing leaves at the
            // edges of letters do not count as ink.
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The highlight notifications, in order.
class HighlightRecorder
{
public:
    HighlightRecorder()
    {
        // The lambda captures this, so the recorder has to stay at one address for as long as the
        // token is registered.
        m_token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldUpdateValueHighlights, nullptr, {},
            [this](const platform::Notification &note) { posts.append(note.userInfo); });
    }
    // Without the removal a later post would append to the list of a destroyed recorder.
    ~HighlightRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(m_token); }
    QList<QVariantMap> posts;

private:
    platform::NotificationCenter::ObserverToken m_token;
};

// Sends the event straight to the widget, so the real pointer need not move. The modifiers travel
// in the event itself, which lets a test hover with Alt held while no key is down.
void enter(QWidget *button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    event.setModifiers(modifiers);
    QCoreApplication::sendEvent(button, &event);
}

// Sent synchronously like enter(), so its effects can be checked on the next line.
void leave(QWidget *button)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(button, &event);
}

} // namespace

TEST_F(PaneFixture, ASelectionShowsTheTopOfTheFirstPageAndABrokenFileShowsNothing)
{
    // Three pages in continuous mode are taller than the 800 pixel window, which gives the scroll
    // bar a range to move in.
    const auto first = importPdf(QStringLiteral("first.pdf"), invoicePdf(QStringLiteral("1"), 3));
    const auto second = importPdf(QStringLiteral("second.pdf"), invoicePdf(QStringLiteral("2"), 3));
    // A PDF header followed by an object that never closes and no trailer: the bytes can be stored
    // as a file but not opened as a document.
    const QByteArray brokenBytes("%PDF-1.4\n1 0 obj << broken");
    const auto broken = storedDocument(QStringLiteral("broken"), brokenBytes);
    ASSERT_TRUE(first && second && broken);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);

    show(first, false);
    view().verticalScrollBar()->setValue(view().verticalScrollBar()->maximum());
    // Without this guard the check for zero further down would also pass if the first document had
    // never been scrolled.
    ASSERT_GT(view().verticalScrollBar()->value(), 0);
    show(second, false);
    EXPECT_EQ(view().verticalScrollBar()->value(), 0);
    EXPECT_EQ(view().visiblePages().value(0), 0);
    EXPECT_EQ(view().currentPage(), 0);

    show(broken, false);
    EXPECT_FALSE(controller().pdfDoc());
    EXPECT_FALSE(view().document());
    QTest::qWait(400); // a render would have run by now
    EXPECT_TRUE(buttons().isEmpty());
    // Failing to open the file must leave the stored bytes and the asset of the document
    // untouched.
    EXPECT_EQ(broken->vqAssetData(), brokenBytes);
    EXPECT_TRUE(broken->asset());
    pane().showDocument(nullptr);
    EXPECT_FALSE(view().document());
}

TEST_F(PaneFixture, AFirstDocumentFitsANarrowPaneWithTheRegisteredDefaults)
{
    const auto scan = storedDocument(QStringLiteral("scan"), scanPdf(3));
    ASSERT_TRUE(scan);
    // Has to come before the first call of pane(), which creates the view, because the checks
    // below expect that view to start with the registered mode and scaling.
    AppDefaultsRegistrar::registerDefaults(false, platform::UserDefaults::standard());
    // Narrower than a page at actual size.
    pane().view()->window()->resize(420, 600);
    show(scan, false);
    EXPECT_TRUE(view().autoScales());
    EXPECT_EQ(view().displayMode(), PDFDisplayMode::singlePageContinuous);
    // The page is 595 points wide and the window was made 420 pixels wide, so fitting the width
    // has to shrink the page.
    EXPECT_LT(view().scaleFactor(), 1.0);
    // A range of zero means that nothing sticks out sideways.
    EXPECT_EQ(view().horizontalScrollBar()->maximum(), 0);
    // Every page is reachable by scrolling.
    EXPECT_GT(view().verticalScrollBar()->maximum(), 0);
    // Back to what an unregistered key reads as, for the tests after this one in the process.
    platform::UserDefaults::standard().registerDefaults(
        {{QStringLiteral("PDFAutoScales"), false}, {QStringLiteral("PDFDisplayMode"), 0}});
}

TEST_F(PaneFixture, DisplayModeAndScalingSurviveANewViewAndTheKeysMove)
{
    // Twenty pages, so the last page index in the table below is 19.
    const auto scan = storedDocument(QStringLiteral("scan"), scanPdf());
    EXPECT_EQ(view().displayMode(), PDFDisplayMode::singlePage); // nothing stored
    EXPECT_FALSE(view().autoScales());
    view().setDisplayMode(PDFDisplayMode::twoUpContinuous);
    view().setAutoScales(true);
    // Destroys the view, and the next call of view() builds a new one. What the new view reports
    // can therefore come only from stored settings.
    closePane();
    EXPECT_EQ(view().displayMode(), PDFDisplayMode::twoUpContinuous);
    EXPECT_TRUE(view().autoScales());

    show(scan, false);
    // Going to actual size also switches automatic scaling off, and the view made after
    // closePane() shows that this was stored too.
    view().performCommand(QKPDFCommand::actualSize, nullptr);
    EXPECT_FALSE(view().autoScales());
    EXPECT_EQ(view().scaleFactor(), 1.0);
    closePane();
    EXPECT_FALSE(view().autoScales());

    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(scan, false);
    // One key press with the page and scale expected after it. The steps build on each other, so
    // inserting or moving one changes what the later ones have to expect.
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int page;
        double scale;
    };
    // The page goes 0, 1, 2, then End jumps to 19, where Page Down stays; Page Up gives 18, Home
    // gives 0, where Page Up stays. Zooming in multiplies the scale by 1.25 and zooming out
    // divides by it: 1.0, 1.25, 1.0, 0.8. The page stays 0 while zooming.
    const Step continuous[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 1, 1.0},   {Qt::Key_PageDown, Qt::NoModifier, 2, 1.0},
        {Qt::Key_End, Qt::NoModifier, 19, 1.0},       {Qt::Key_PageDown, Qt::NoModifier, 19, 1.0},
        {Qt::Key_PageUp, Qt::NoModifier, 18, 1.0},    {Qt::Key_Home, Qt::NoModifier, 0, 1.0},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 1.0},     {Qt::Key_Plus, Qt::ControlModifier, 0, 1.25},
        {Qt::Key_Minus, Qt::ControlModifier, 0, 1.0}, {Qt::Key_Minus, Qt::ControlModifier, 0, 0.8},
    };
    for (const Step &step : continuous) {
        QTest::keyClick(&view(), Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(view().currentPage(), step.page) << step.key;
        EXPECT_DOUBLE_EQ(view().scaleFactor(), step.scale) << step.key;
        // The current page is at the top of the view.
        EXPECT_TRUE(view().visiblePages().contains(step.page)) << step.key;
    }

    view().setDisplayMode(PDFDisplayMode::singlePage);
    QTest::keyClick(&view(), Qt::Key_Home);
    QTest::keyClick(&view(), Qt::Key_PageDown);
    // Home followed by Page Down leads to index 1, and single page mode shows nothing besides it.
    EXPECT_EQ(view().visiblePages(), QList<int> {1});
    view().setDisplayMode(PDFDisplayMode::twoUp);
    // The current page is 1, yet the pair starts at 0, so pairs are fixed as 0 and 1, 2 and 3, and
    // do not begin at the current page.
    EXPECT_EQ(view().visiblePages(), (QList<int> {0, 1}));
    QTest::keyClick(&view(), Qt::Key_PageDown);
    // One Page Down moves by a whole pair here, not by one page.
    EXPECT_EQ(view().visiblePages(), (QList<int> {2, 3}));
}

TEST_F(PaneFixture, TheSearchTextIsHighlightedWhateverItsCase)
{
    const auto invoice = importPdf(QStringLiteral("acme.pdf"), invoicePdf(QStringLiteral("5")));
    // Set before the document is shown, and in lower case although the page has the word in
    // capitals.
    library->setSearchString(QStringLiteral("acme"));
    show(invoice, false);
    const auto highlights = view().highlightedSelections();
    // The invoice holds the word twice, in the heading "ACME Office Supplies GmbH" and in the
    // closing line "Thank you, ACME".
    ASSERT_EQ(highlights.size(), 2);
    for (const auto &highlight : highlights) {
        EXPECT_EQ(highlight.selection.string(), QStringLiteral("ACME"));
        EXPECT_NEAR(highlight.color.redF(), 1.0, 1e-4);
        // QColor keeps components as 16 bit integers, so 0.896 comes back slightly off and needs a
        // tolerance.
        EXPECT_NEAR(highlight.color.greenF(), 0.896, 1e-4);
        EXPECT_NEAR(highlight.color.blueF(), 0.0, 1e-4);
        EXPECT_EQ(highlight.color.alphaF(), 1.0);
    }
    library->setSearchString(QString());
    // Called directly so that the view takes up the emptied search string before the next check.
    view().handleSearchString();
    EXPECT_TRUE(view().highlightedSelections().isEmpty());
}

TEST_F(PaneFixture, TheMenuValidationTable)
{
    const auto one = importPdf(QStringLiteral("one.pdf"), invoicePdf(QStringLiteral("1")));
    const auto two = importPdf(QStringLiteral("two.pdf"), invoicePdf(QStringLiteral("2"), 2));
    using namespace QKPDFCommand;
    // A named situation, the step that brings it about and the commands it enables. Commands of
    // the full list that are missing from enabled must be refused.
    struct State
    {
        const char *name;
        std::function<void()> arrange;
        QStringList enabled;
    };
    // These stay enabled for a locked document, since they change the display and not the file.
    const QStringList always {single,           singleContinuous, twoUp,      twoUpContinuous,
                              toggleAutoScales, actualSize,       controlsHUD};
    const QStringList pageCommands {rotateLeft, rotateRight, appendPDF, removePDF};
    // Removing or moving a page is offered only when the document has more than one.
    const QStringList multiPage {pageRemove, pageMoveUp, pageMoveDown};
    const State states[] = {
        {"one page", [&] { show(one, false); }, always + pageCommands},
        {"two pages", [&] { show(two, false); }, always + pageCommands + multiPage},
        {"locked",
         [&] {
             // Locking takes both the confirmed mark on the document and the revision safety mode
             // of the library. The document is shown again afterwards so that the commands are
             // judged in the locked state.
             two->setConfirmed(true);
             lockByRevisionSafety();
             show(two, false);
         },
         always},
        {"no document", [&] { pane().showDocument(nullptr); }, {controlsHUD}},
    };
    // The last five commands need a selection or a hovered button. No state provides one, so they
    // are expected to be refused throughout.
    const QStringList all = always + pageCommands + multiPage
        + QStringList {setAmount, createContact, createNote, createTitle, createPayment};
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        state.arrange();
        for (const QString &command : all)
            EXPECT_EQ(view().validateMenuItem(command, nullptr), state.enabled.contains(command))
                << command.toStdString();
    }
    // The check marks follow the mode, the scaling and the switch.
    show(one, false);
    view().setDisplayMode(PDFDisplayMode::twoUp);
    // Passing an action lets the validation write its check mark; the loop above passes null and
    // uses only the returned answer.
    QAction item(nullptr);
    // The same action is used for the four modes, so the validation has to clear a mark as well as
    // set one.
    for (const QString &command : {single, singleContinuous, twoUp, twoUpContinuous}) {
        view().validateMenuItem(command, &item);
        EXPECT_EQ(item.isChecked(), command == twoUp) << command.toStdString();
    }
    view().validateMenuItem(controlsHUD, &item);
    EXPECT_TRUE(item.isChecked()); // nothing stored counts as on
    view().toggleControlsHUD();
    view().validateMenuItem(controlsHUD, &item);
    EXPECT_FALSE(item.isChecked());
    // Switching off stores an explicit false, which differs from the missing value that counts as
    // on.
    EXPECT_EQ(platform::UserDefaults::standard().object(QStringLiteral("PDFControlsHUDEnabled")),
              QVariant(false));
    // A selection enables the selection commands.
    const auto page = view().document()->page(0);
    // The rectangle is the whole media box, so the selection takes in the full text of page 0.
    view().setCurrentSelection(QKPDFView::PageSelection {
        0, *page->text()->selection(page->bounds(platform::PDFDisplayBox::mediaBox)), Qt::blue});
    EXPECT_TRUE(view().validateMenuItem(createTitle, nullptr));
    EXPECT_TRUE(
        view().selectedText().startsWith(QStringLiteral("ACME Office Supplies GmbH Hauptstrasse")));
}

TEST_F(PaneFixture, TheCloudDriveStatesShowAsOverlays)
{
    const QByteArray bytes = invoicePdf(QStringLiteral("C"));
    const auto stored = importPdf(QStringLiteral("cloud.pdf"), bytes);
    ASSERT_TRUE(stored);
    // Records belong to the context that is given up by reopen(), so only the uid is carried over
    // and the document is fetched again with it.
    const QString uid = *stored->uid();
    // Opened again, the library has none of its files at hand, as on another machine.
    reopen();
    const auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(document);
    const QUrl fileUrl = *assetFileUrl(library, document->asset());
    auto cloud = std::make_shared<FakeCloudProvider>();
    CloudProviderScope scope(cloud);
    // Set before the document is shown, so that the first look at the file already finds it not
    // downloaded. The file is on disk all along; the fake provider merely says otherwise.
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::notDownloaded, false};

    pane().showDocument(document);
    ASSERT_TRUE(controller().loadingOverlayView());
    EXPECT_EQ(controller().loadingOverlayView()->state(), VqAssetLoadingState::loading);
    EXPECT_FALSE(controller().loadingOverlayView()->retryButton());
    EXPECT_FALSE(view().document());

    // Arrival: the file is current and changes.
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::current, false};
    {
        // Writing the same bytes back produces a change on disk without altering the content,
        // after the status has been set to current. In the other order the change could be noticed
        // while the file still counts as not downloaded.
        QFile file(fileUrl.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        file.close();
        importtest::writeFile(fileUrl.toLocalFile(), stored);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().document() != nullptr; }, 20000));
    EXPECT_FALSE(controller().loadingOverlayView());

    // Equal bytes announced again do not load again; another document always does.
    const int loads = controller().documentLoads();
    // Announces a change of the asset although nothing changed, which the controller must
    // recognise by comparing the bytes.
    document->willChangeValue(u"asset");
    document->didChangeValue(u"asset");
    EXPECT_EQ(controller().documentLoads(), loads);
    // The extra newline makes the bytes differ from those of the first document, so the import
    // yields a document of its own.
    const auto other = importPdf(QStringLiteral("other.pdf"), bytes + "\n");
    pane().showDocument(other);
    pane().showDocument(document);
    // One load for the other document and one for coming back to the first.
    EXPECT_EQ(controller().documentLoads(), loads + 2);

    // A download that never comes ends failed; retry loads again.
    VqAssetLoading::removeState(*document->asset());
    reopen();
    const auto again = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    cloud->statuses[fileUrl] = {platform::CloudDownloadStatus::notDownloaded, true};
    // Short enough that the wait for a download that does not come ends within the test.
    VqAssetLoading::setDownloadTimeout(std::chrono::milliseconds(50));
    // The pane was made with the library as it was before reopen(), so a new one is needed for the
    // fetched document.
    closePane();
    pane().showDocument(again);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controller().loadingOverlayView()
                && controller().loadingOverlayView()->state() == VqAssetLoadingState::failed;
        },
        20000));
    QPushButton *retry = controller().loadingOverlayView()->retryButton();
    ASSERT_TRUE(retry);
    // Restored before the retry, as otherwise the second attempt could fail after 50 milliseconds
    // and the check for the loading state would depend on timing. The value is also shared with
    // later tests.
    VqAssetLoading::setDownloadTimeout(VqAssetLoading::defaultDownloadTimeout);
    retry->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller().loadingOverlayView());
    EXPECT_EQ(controller().loadingOverlayView()->state(), VqAssetLoadingState::loading);

    // States other than 1 and 2 show nothing.
    for (const int state : {3, -1, 1, 0}) {
        controller().setAssetLoadingState(state);
        // The order of the states matters: the overlay of the retry is still up, so 3 has to
        // remove it, -1 keeps it away, 1 brings it back and 0 removes it again.
        EXPECT_EQ(controller().loadingOverlayView() != nullptr, state == 1) << state;
    }
    // The retry left a load waiting for its download, which must not go on after the test.
    VqAssetLoading::stopWatch(*again->asset());
    VqAssetLoading::removeState(*again->asset());
}

TEST_F(PaneFixture, ButtonsLieOverTheirWordsOnPlainAndTurnedPagesAtTwoZooms)
{
    const auto plain = importPdf(QStringLiteral("plain.pdf"), invoicePdf(QStringLiteral("P-1")));
    const auto turned = importPdf(QStringLiteral("turned.pdf"), rotatedInvoicePdf());
    ASSERT_TRUE(plain && turned);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    for (const auto &document : {plain, turned}) {
        show(document);
        for (const double scale : {1.0, 1.5}) {
            SCOPED_TRACE(scale);
            view().setScaleFactor(scale);
            // Buttons are built for one zoom, so a new set is needed after the change of scale and
            // before any geometry is read.
            rerender();
            const QList<QKPDFButton *> shown = buttons();
            ASSERT_GE(shown.size(), 5);
            // Hidden before the picture is taken, so that the dark pixels counted below are print
            // on the page and not part of a button.
            for (QKPDFButton *button : shown)
                button->hide();
            const QImage picture = view().documentView()->grab().toImage();
            for (QKPDFButton *button : shown) {
                button->show();
                const QRect frame = button->geometry();
                // The picture shows the document view, and button geometry is used in the same
                // coordinates, so the frame can serve directly as the search area.
                const QRect ink = inkIn(picture, frame);
                SCOPED_TRACE(button->toolTip().toStdString());
                // The word's ink lies inside the button, clear of its edge, and fills most of
                // it along the line.
                ASSERT_FALSE(ink.isEmpty());
                // Shrinking the frame by one pixel on each side demands at least that much space
                // between the ink and the edge.
                EXPECT_TRUE(frame.adjusted(1, 1, -1, -1).contains(ink))
                    << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                    << frame.height() << " ink " << ink.x() << "," << ink.y() << " " << ink.width()
                    << "x" << ink.height();
                // On the turned page the text runs up or down, so its buttons are taller than wide
                // and the fill is measured along the height.
                const bool vertical = frame.height() > frame.width();
                const double along = vertical ? double(ink.height()) / frame.height()
                                              : double(ink.width()) / frame.width();
                // Catches frames far too long for their word: ink of 45 pixels in a frame of 60
                // gives 0.75 and passes, ink of 30 gives 0.5 and fails.
                EXPECT_GT(along, 0.6);
            }
        }
    }
}

TEST_F(PaneFixture, ButtonsOnlyOnTheFirstThreePagesAndInSingleModesOnTheShownPage)
{
    // Five pages with identical lines, so a page without buttons cannot be explained by missing
    // text.
    const auto invoice = importPdf(QStringLiteral("long.pdf"), invoicePdf(QStringLiteral("L"), 5));
    ASSERT_TRUE(invoice);
    // Finds the page under the centre of each button and returns the distinct page indexes, sorted
    // so that the order of the buttons does not matter.
    const auto pagesWithButtons = [&] {
        QList<int> pages;
        for (QKPDFButton *button : buttons()) {
            const int page = view().layout().pageAt(button->geometry().center());
            if (!pages.contains(page))
                pages.append(page);
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    };
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    view().setScaleFactor(0.3); // all pages in view
    show(invoice);
    rerender();
    EXPECT_EQ(pagesWithButtons(), (QList<int> {0, 1, 2}));

    view().setDisplayMode(PDFDisplayMode::singlePage);
    rerender();
    EXPECT_EQ(pagesWithButtons(), QList<int> {0});
    view().goToPage(1);
    rerender();
    EXPECT_EQ(pagesWithButtons(), QList<int> {1});
    view().goToPage(3);
    // Index 3 is the fourth page, where no buttons are made. rerender() waits for a non-empty set
    // and would run into its timeout, so the render is only triggered and given a fixed time.
    pane().triggerRender();
    QTest::qWait(600);
    EXPECT_TRUE(buttons().isEmpty());
}

TEST_F(PaneFixture, ClicksSetTheFoundValues)
{
    const auto invoice = importPdf(QStringLiteral("click.pdf"), invoicePdf(QStringLiteral("K-9")));
    ASSERT_TRUE(invoice);
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(invoice);
    // Looks the button up anew on each call instead of keeping a pointer. A failed assertion in
    // here leaves only the lambda, and the test goes on.
    const auto click = [&](const QString &tip, Qt::KeyboardModifiers modifiers) {
        QKPDFButton *button = buttonWithTip(tip);
        ASSERT_TRUE(button) << tip.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
    };
    const auto settings = library->settingsShare();

    // A value that differs from the page, so that the click has something to change.
    invoice->setGross(dec("1"));
    click(QStringLiteral("'119.00'"), Qt::NoModifier);
    EXPECT_EQ(invoice->gross(), dec("119"));
    EXPECT_FALSE(invoice->hasChanges()); // saved

    // Option: the tax, recorded for its rate when that rate is configured.
    invoice->setTax(std::nullopt);
    invoice->removeAllTaxValues();
    click(QStringLiteral("'19.00'"), Qt::AltModifier);
    EXPECT_EQ(invoice->tax(), dec("19"));
    ASSERT_EQ(invoice->vqTaxDetailsList().size(), 1u);
    EXPECT_EQ(invoice->vqTaxDetailsList().front().percent, 19);
    // With 7 percent as the one configured rate, a tax of 19 percent must be set without a detail
    // entry.
    settings->vqSetTaxRatesList({{QStringLiteral("7"), {7}}});
    // An entry left from an earlier choice; the click below has to remove it, since the list is
    // expected to be empty afterwards.
    invoice->vqSetTaxDetailWithPercent(7, dec("3"));
    click(QStringLiteral("'19.00'"), Qt::AltModifier);
    EXPECT_EQ(invoice->tax(), dec("19"));
    EXPECT_TRUE(invoice->vqTaxDetailsList().empty());
    // Option and Shift add to the tax.
    click(QStringLiteral("'7.00'"), Qt::AltModifier | Qt::ShiftModifier);
    // The 19 set before plus the 7 of the shipping line.
    EXPECT_EQ(invoice->tax(), dec("26"));

    // Locked: the amount, date and title stay; IBAN and VAT ID are set.
    auto contact = std::dynamic_pointer_cast<ContactSchema>(
        library->mainContext()->insertNewObject(u"ContactSchema"));
    ASSERT_TRUE(contact);
    contact->setUid(vqUUID());
    // The invoice refers to the contact by uid, so the contact needs its uid before this line.
    invoice->setContact(contact->uid());
    invoice->setIban(std::nullopt);
    invoice->setTitle(QStringLiteral("kept"));
    // Days are written as year, month and day in one number. This one differs from the 05.03.2024
    // on the page, so a click that got through would show.
    invoice->setDate(platform::dateFromDays(20200101));
    invoice->setConfirmed(true);
    ASSERT_TRUE(vqSaveAndHandleError(*library->mainContext()));
    lockByRevisionSafety();
    ASSERT_TRUE(invoice->vqIsLocked());
    // The clicks that follow should go to buttons built after the document was locked.
    rerender();
    click(QStringLiteral("'119.00'"), Qt::NoModifier);
    click(QStringLiteral("'19.00'"), Qt::AltModifier);
    EXPECT_EQ(invoice->gross(), dec("119"));
    // The same click on an unlocked document set the tax to 19 earlier, so 26 shows that it was
    // ignored.
    EXPECT_EQ(invoice->tax(), dec("26"));
    click(QStringLiteral("Click to set date"), Qt::NoModifier);
    EXPECT_EQ(platform::days(*invoice->date()), 20200101);
    // A loop instead of the click helper, which reports a failure when no button matches and
    // clicks just one when several do.
    for (QKPDFButton *button : buttons()) {
        if (button->toolTip().startsWith(QStringLiteral("Click to set title")))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(invoice->title(), QStringLiteral("kept"));
    click(QStringLiteral("Click to set IBAN"), Qt::NoModifier);
    // The page prints the number in groups of four; it is stored without the spaces.
    EXPECT_EQ(invoice->iban(), QStringLiteral("DE89370400440532013000"));
    click(QStringLiteral("Click to set VAT ID"), Qt::NoModifier);
    // The VAT ID is written to the linked contact and not to the invoice.
    EXPECT_EQ(contact->vatId(), QStringLiteral("DE123456789"));
}

TEST_F(PaneFixture, HoverTellsTheFieldsWhatToHighlightAndEndsWithTheButtons)
{
    const auto invoice = importPdf(QStringLiteral("hover.pdf"), invoicePdf(QStringLiteral("H-1")));
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(invoice);
    HighlightRecorder recorder;
    const QColor base = pane().defaultBackgroundColor();
    // Builds the expected user info. The action key is added only when given, because the maps are
    // compared whole and an extra empty entry would make them differ.
    const auto post = [&](const QString &name, const QColor &color, const char *action = nullptr) {
        QVariantMap info {{"name", name}, {"color", color}, {"defaultColor", base}};
        if (action)
            info.insert(QStringLiteral("action"), QString::fromLatin1(action));
        return info;
    };
    QKPDFButton *amount = buttonWithTip(QStringLiteral("'119.00'"));
    QKPDFButton *date = buttonWithTip(QStringLiteral("Click to set date"));
    ASSERT_TRUE(amount && date);

    enter(amount);
    enter(amount, Qt::AltModifier);
    enter(amount, Qt::AltModifier | Qt::ShiftModifier);
    enter(amount, Qt::AltModifier | Qt::ControlModifier);
    enter(date);
    // The counter goes up with each enter event, even when the same button is entered again
    // without a leave in between.
    EXPECT_EQ(pane().isPointerInsideOfButton(), 5);
    EXPECT_EQ(view().documentView()->cursor().shape(), Qt::PointingHandCursor);
    // Leaving another button than the last one keeps the hover.
    leave(amount);
    // One leave takes 5 down to 4. The date button was entered last, so it remains the current
    // element.
    EXPECT_EQ(pane().isPointerInsideOfButton(), 4);
    EXPECT_EQ(pane().currentElement(), date->representedObject());
    EXPECT_EQ(view().documentView()->cursor().shape(), Qt::PointingHandCursor);
    // Leaving the button entered last ends the hover, although five enters have met only two
    // leaves so far.
    leave(date);
    EXPECT_FALSE(pane().currentElement());
    // A plain hover names the field in a pale colour, Alt announces setting the tax, and Alt with
    // Shift or Control announces adding to it. Seven events make six posts, because leaving the
    // amount button posts nothing; the last post has an empty name and the default colour and
    // clears the highlight.
    const QList<QVariantMap> expected {
        post(QStringLiteral("gross"), folvaraWithOpacity(folvaraAmountColor(), 0.25)),
        post(QStringLiteral("tax"), folvaraTaxColor(), "set"),
        post(QStringLiteral("tax"), folvaraTaxColor(), "add"),
        post(QStringLiteral("tax"), folvaraTaxColor(), "add"),
        post(QStringLiteral("date"), folvaraWithOpacity(folvaraDateColor(), 0.25)),
        post(QString(), base),
    };
    EXPECT_EQ(recorder.posts, expected);

    // The buttons go while the pointer is on one: nothing stays hovered.
    enter(amount);
    // Drops the post of the enter above, so that what remains comes from replacing the buttons.
    recorder.posts.clear();
    // From here on the pointers to the amount and date buttons must not be used.
    rerender();
    EXPECT_EQ(pane().isPointerInsideOfButton(), 0);
    EXPECT_FALSE(pane().currentElement());
    EXPECT_EQ(view().documentView()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(view().validateMenuItem(QKPDFCommand::setAmount, nullptr));
    EXPECT_EQ(recorder.posts, QList<QVariantMap> {post(QString(), base)});
}

TEST_F(PaneFixture, BytesFromAnotherThreadArriveQueuedAndTheNewestWins)
{
    const QByteArray older = invoicePdf(QStringLiteral("old"), 1);
    const QByteArray newer = invoicePdf(QStringLiteral("new"), 2);
    QKPDFController &pdf = controller();
    pdf.view();
    const int loads = pdf.documentLoads();
    std::thread worker([&] {
        pdf.setAssetData(older);
        pdf.setAssetLoadingState(1);
        pdf.setAssetData(newer);
        pdf.setAssetLoadingState(0);
    });
    worker.join(); // would never return if the setters waited for the main thread
    // No events have been processed since the worker ran, so its values are still queued and
    // nothing has been loaded.
    EXPECT_EQ(pdf.documentLoads(), loads);
    QCoreApplication::processEvents();
    // Two sets of bytes were handed over but one load happens, so the older set is skipped and not
    // loaded first.
    EXPECT_EQ(pdf.documentLoads(), loads + 1);
    ASSERT_TRUE(pdf.pdfDoc());
    // The older file has one page and the newer two, so the count tells which one was loaded.
    EXPECT_EQ(pdf.pdfDoc()->pageCount(), 2);
    EXPECT_FALSE(pdf.loadingOverlayView());

    // A hand-over that arrives after the controller went does nothing.
    std::thread late([&] { pdf.setAssetData(older); });
    // Joined before the pane is closed, so that the setter runs on a living controller and only
    // its queued part outlives it. Processing events afterwards gives that part the chance to
    // arrive.
    late.join();
    closePane();
    QCoreApplication::processEvents();
}

TEST_F(PaneFixture, DrawingPagesNeverStartsAnotherRenderOfTheButtons)
{
    const auto invoice = importPdf(QStringLiteral("draw.pdf"), invoicePdf(QStringLiteral("D")));
    view().setDisplayMode(PDFDisplayMode::singlePage);
    show(invoice);
    const QList<QKPDFButton *> built = buttons();
    for (int i = 0; i < 5; ++i)
        view().documentView()->repaint();
    // Leaves time for a delayed render that a repaint might have started.
    QTest::qWait(500);
    // Compares pointers, so a rebuilt set would be noticed even if it looked the same.
    EXPECT_EQ(buttons(), built);
}

TEST_F(PaneFixture, DraggingOverAPageSelectsItsText)
{
    const auto plain = importPdf(QStringLiteral("drag.pdf"), invoicePdf(QStringLiteral("G-1")));
    const auto turned = importPdf(QStringLiteral("dragturned.pdf"), rotatedInvoicePdf());
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    for (const auto &document : {plain, turned}) {
        show(document, false);
        // From just before "Total" to just after its amount's currency.
        const auto page = view().document()->page(0);
        const auto start = page->text()->find(QStringLiteral("Total"), Qt::CaseSensitive);
        const auto end = page->text()->find(QStringLiteral("119,00 EUR"), Qt::CaseSensitive);
        // A single hit for both texts makes the rectangle below unambiguous.
        ASSERT_EQ(start.size(), 1);
        ASSERT_EQ(end.size(), 1);
        // Joins the two words into one line and widens it by 2 along and 1 across in page units,
        // so that the drag starts and ends just outside the letters.
        const QRectF line
            = start.first().bounds().united(end.first().bounds()).adjusted(-2, -1, 2, 1);
        // The conversion takes zoom, rotation and crop box into account, and the aligned rectangle
        // rounds outwards, so no letter is cut off by rounding.
        dragAcross(view().convertFromPage(line, 0).toAlignedRect());
        QWidget *pages = view().documentView();
        ASSERT_TRUE(view().currentSelection());
        EXPECT_EQ(view().currentSelection()->page, 0);
        // The two pieces stand far apart on the page, at 72 and 400, and are joined by a single
        // space. The turned page has to give the same text in the same order.
        EXPECT_EQ(view().selectedText(), QStringLiteral("Total 119,00 EUR"));
        // A click elsewhere ends the selection.
        QTest::mouseClick(pages, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_FALSE(view().currentSelection());
    }
}
