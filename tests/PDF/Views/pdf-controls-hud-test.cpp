/*
 * Drives the HUD over the PDF view with mouse events sent straight to the widgets and reads the
 * outcome from the controls state, the overlay and the view. A movement over the pages shows the
 * HUD and starts a wait; further movements, a button click or the closing of the page menu start
 * it anew. Leaving the view, switching the HUD off or taking the document away hides it. A
 * document has to be shown first, since without one a movement shows nothing. The fixture sets the
 * delay to 500 ms, and the waits in the tests are chosen against that number.
 */
#include "PDF/Views/hud-buttons.h"
#include "PDF/Views/pdf-controls-overlay.h"
#include "PDF/Views/pdf-controls-state.h"
#include "pdf-menu-fixture.h"

#include <QSplitter>
#include <QTimer>

using namespace panetest;

namespace {

class HudFixture : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The delay is a static setting that outlives the test, so TearDown has to set the longer
        // one again for the tests that follow.
        PDFControlsState::setHideDelay(std::chrono::milliseconds(500));
    }
    void TearDown() override
    {
        PDFControlsState::setHideDelay(std::chrono::milliseconds(2000));
        MenuFixture::TearDown();
    }

    PDFControlsState &state() { return *controller().pdfControlsState(); }
    PDFControlsOverlay &overlay() { return *controller().pdfControlsOverlay(); }
    // Sends the movement to the document view synchronously and with no button held, so a test can
    // check the state on the next line wherever the real cursor is.
    void moveOver(QPoint at = QPoint(40, 40))
    {
        QWidget *pages = view().documentView();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), pages->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pages, &move);
    }
    void leaveView()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&view(), &leave);
    }
    QList<HUDButton *> hudButtons()
    {
        return overlay().findChildren<HUDButton *>(QString(), Qt::FindDirectChildrenOnly);
    }
    HUDButton *button(const QString &icon)
    {
        for (HUDButton *button : hudButtons()) {
            // Compares the start of the name, since the icon of an active button gains a suffix:
            // "arrow.up.left" also finds "arrow.up.left.fill".
            if (button->iconName().startsWith(icon))
                return button;
        }
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded with the icon's name and the function goes on to return null.
        ADD_FAILURE() << icon.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(HudFixture, MovementsShowItAndItHidesAfterTheLastOneOrAtOnceOnLeaving)
{
    const auto document = storedDocument(QStringLiteral("hud"), sheetsPdf(2));
    EXPECT_FALSE(state().isVisible());
    moveOver(); // no document yet
    EXPECT_FALSE(state().isVisible());

    show(document, false);
    moveOver();
    EXPECT_TRUE(state().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay().opacity() == 1.0; }, 2000));
    // Each movement starts the wait anew.
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(150);
        moveOver(QPoint(50 + i, 50));
        EXPECT_TRUE(state().isVisible()) << i;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().isVisible(); }, 2000));
    // The state turns invisible before the opacity has run down to 0, so the two are awaited one
    // after the other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay().opacity() == 0.0; }, 2000));
    // An overlay that has merely faded out could still lie over the pages, so it has to let clicks
    // through to them.
    EXPECT_TRUE(overlay().testAttribute(Qt::WA_TransparentForMouseEvents));

    // A button restarts the wait too.
    moveOver();
    QTest::qWait(200);
    QTest::mouseClick(button(QStringLiteral("plus.magnifyingglass")), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(state().isVisible());

    leaveView();
    EXPECT_FALSE(state().isVisible());
    // There is no timer while no wait runs: leaving ends the wait as well as the display.
    EXPECT_FALSE(state().hideTimer());

    // The switch off: never shown.
    view().toggleControlsHUD();
    moveOver();
    EXPECT_FALSE(state().isVisible());
    // The widget's own visibility follows the switch, while the state also needs a movement to
    // become visible.
    EXPECT_FALSE(overlay().isVisible());
    view().toggleControlsHUD();
    EXPECT_TRUE(overlay().isVisible());
    moveOver();
    EXPECT_TRUE(state().isVisible());
    // A new document takes it away.
    pane().showDocument(nullptr);
    EXPECT_FALSE(state().isVisible());
}

TEST_F(HudFixture, TheButtonsDriveTheView)
{
    const auto document = storedDocument(QStringLiteral("zoom"), sheetsPdf(2));
    view().setAutoScales(true);
    show(document, false);
    moveOver();
    // The movement has copied the view's fit setting into the state, and the fit button shows it
    // by being active and by its filled icon.
    EXPECT_TRUE(state().autoScales());
    EXPECT_TRUE(button(QStringLiteral("arrow.up.left"))->isActive());
    EXPECT_TRUE(button(QStringLiteral("arrow.up.left"))->iconName().endsWith(u".fill"));

    QTest::mouseClick(button(QStringLiteral("1.magnifyingglass")), Qt::LeftButton);
    EXPECT_FALSE(view().autoScales());
    EXPECT_EQ(view().scaleFactor(), 1.0);
    // The button has gone inactive without another movement, unlike after the zoom clicks below.
    EXPECT_FALSE(button(QStringLiteral("arrow.up.left"))->isActive());
    EXPECT_FALSE(button(QStringLiteral("arrow.up.left"))->iconName().endsWith(u".fill"));

    // Zooming does not touch the fit state until the next movement copies it back.
    QTest::mouseClick(button(QStringLiteral("plus.magnifyingglass")), Qt::LeftButton);
    EXPECT_EQ(view().scaleFactor(), 1.25);
    QTest::mouseClick(button(QStringLiteral("arrow.up.left")), Qt::LeftButton);
    EXPECT_TRUE(view().autoScales());
    QTest::mouseClick(button(QStringLiteral("minus.magnifyingglass")), Qt::LeftButton);
    EXPECT_FALSE(view().autoScales());
    // The two differ here: zooming out has ended the fit in the view, but the state still holds
    // the true that came with the click on the fit button.
    EXPECT_TRUE(state().autoScales());
    moveOver();
    EXPECT_FALSE(state().autoScales());

    // The modes, stored for the next window.
    const QList<HUDModeButton *> modes = overlay().modeButtons();
    // Stops the test before at(3) could reach past the end of the list.
    ASSERT_EQ(modes.size(), 4);
    QTest::mouseClick(modes.at(3), Qt::LeftButton);
    EXPECT_EQ(view().displayMode(), PDFDisplayMode::twoUpContinuous);
    EXPECT_TRUE(modes.at(3)->isSelected());
    EXPECT_FALSE(modes.at(0)->isSelected());
    // The stored number matches the button's position: index 3 is twoUpContinuous and is stored as
    // 3.
    EXPECT_EQ(platform::UserDefaults::standard().integer(QStringLiteral("PDFDisplayMode")), 3);
}

TEST_F(HudFixture, TheCurrentModeAsksNoRenderButRestartsTheWait)
{
    const auto invoice = importPdf(QStringLiteral("modes.pdf"), invoicePdf(QStringLiteral("M")));
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(invoice);
    moveOver();
    // A render replaces these buttons with new objects, so comparing the pointers tells whether
    // one has run.
    const QList<QKPDFButton *> before = buttons();
    ASSERT_FALSE(before.isEmpty());
    QTest::qWait(200);
    QTest::mouseClick(overlay().modeButtons().at(1), Qt::LeftButton);
    ASSERT_TRUE(state().hideTimer());
    EXPECT_GT(state().hideTimer()->remainingTime(), 200);
    QTest::qWait(500); // a render would have run by now
    EXPECT_EQ(buttons(), before);

    // Another mode does render.
    moveOver();
    QTest::mouseClick(overlay().modeButtons().at(0), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The list may be empty while the render is under way, so the wait ends only when
            // there are buttons again and the old first one is not among them.
            const QList<QKPDFButton *> now = buttons();
            return !now.isEmpty() && !now.contains(before.first());
        },
        20000));
}

TEST_F(HudFixture, ALockedDocumentHasNoPageButtonAndTheHudStaysInsideANarrowView)
{
    const auto document = storedDocument(QStringLiteral("narrow"), sheetsPdf(2));
    show(document, false);
    auto *splitter = qobject_cast<QSplitter *>(pane().view());
    ASSERT_TRUE(splitter);
    // Inside the view, centred, 24 above the bottom (the shadow reaches below), every button
    // in the panel.
    const auto placedAt = [&](int width, bool stacked) {
        SCOPED_TRACE(testing::Message() << width << (stacked ? " stacked" : ""));
        // The host is 300 wider than the wanted width and the other side gets 299, which leaves
        // one pixel between the two: 240 + 299 + 1 = 540.
        m_host->resize(width + 300, 600);
        splitter->setSizes({width, 299});
        // The new sizes have to reach the layout before the movement and before any geometry is
        // read.
        QCoreApplication::processEvents();
        moveOver();
        // An ASSERT inside a lambda leaves just the lambda, so the test still goes on to its next
        // width.
        ASSERT_LE(view().width(), width);
        EXPECT_EQ(overlay().isStacked(), stacked);
        for (QWidget *child : overlay().findChildren<QWidget *>()) {
            // Hidden children take no part in the layout, and their geometry may be left from an
            // earlier one.
            if (child->isVisible()) {
                EXPECT_TRUE(overlay().rect().contains(child->geometry()));
            }
        }
        const QRect hud = overlay().geometry();
        EXPECT_TRUE(view().rect().contains(hud))
            << hud.x() << ',' << hud.y() << ' ' << hud.width() << 'x' << hud.height() << " in "
            << view().width() << 'x' << view().height();
        // Centres are whole pixels, so they can differ by one when one width is even and the other
        // odd.
        EXPECT_LE(std::abs(hud.center().x() - view().rect().center().x()), 1);
        // The overlay's geometry includes the room for its shadow, which is taken off to get the
        // panel's own edge. In a view 600 high, bottom() is 599 and the panel has to end at 575.
        EXPECT_EQ(hud.bottom() - PDFControlsOverlay::shadowMargins().bottom(),
                  view().rect().bottom() - 24);
    };
    // At the view's least width the zoom buttons sit above the page buttons.
    placedAt(240, true);
    placedAt(480, false);

    moveOver();
    EXPECT_TRUE(overlay().pageMenuButton()->isVisible());
    // Taken at 480, where the row is not stacked, so that it can be compared with the locked row
    // at the same width.
    const int unlockedWidth = overlay().width();
    lock(document);
    moveOver();
    EXPECT_FALSE(overlay().pageMenuButton()->isVisible());
    // The row ends with the mode buttons: no divider after them.
    const auto dividers = overlay().findChildren<HUDDivider *>();
    // Hidden dividers are still found as children, so the visible ones are counted. The one left
    // stands before the mode buttons.
    int shown = 0;
    for (HUDDivider *divider : dividers)
        shown += divider->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_LT(overlay().width(), unlockedWidth);

    // Without the page button the row is shorter and still fits unstacked at 400; at 240 it has to
    // stack even so.
    for (const auto &[width, stacked] : {std::pair {480, false}, {400, false}, {240, true}})
        placedAt(width, stacked);
}

TEST_F(HudFixture, ThePageButtonOpensThePageMenuOfTheCentrePage)
{
    const auto document = storedDocument(QStringLiteral("centre"), sheetsPdf(5));
    view().setDisplayMode(PDFDisplayMode::singlePageContinuous);
    show(document, false);
    view().goToPage(3);
    moveOver();
    QString title;
    bool withIcons = false;
    bool visibleMeanwhile = false;
    // The click below does not return until the menu has closed, so the timer is set beforehand.
    // It reads the menu from within, then closes it to let the click return.
    QTimer::singleShot(100, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            title = menu->actions().value(0)->text();
            withIcons = !entry(menu, QStringLiteral("Rotate page to the left"))->icon().isNull();
            // While the menu is open no wait runs, so the HUD cannot vanish beneath it.
            visibleMeanwhile = state().isVisible() && !state().hideTimer();
            menu->close();
        }
    });
    QTest::mouseClick(overlay().pageMenuButton(), Qt::LeftButton);
    // Page indexes start at 0 and the title counts from 1: index 3 reads "Page 4 of 5".
    EXPECT_EQ(title, QStringLiteral("Page %1 of 5").arg(view().pageAtCentre() + 1));
    EXPECT_EQ(view().currentPageIndex, view().pageAtCentre());
    // How far goToPage(3) scrolls depends on the view's size, so the third page in the centre is
    // accepted too.
    EXPECT_GE(view().currentPageIndex, 2);
    EXPECT_TRUE(withIcons);
    EXPECT_TRUE(visibleMeanwhile);
    // The wait starts again once the menu has closed.
    EXPECT_TRUE(state().hideTimer());
}
