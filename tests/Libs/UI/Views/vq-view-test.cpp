/*
 * Exercises the view layer on real widgets: parsing of colour texts, styling by key, embedding of
 * controllers, windows that answer for their library, and a container that resizes its window.
 * Embedding ties a controller's lifetime to the view, so those tests watch it through guarded
 * pointers or shared counters. The window tests set a current library beside the window's own to
 * tell the two apart. Several checks depend on the widget being shown first, or on deferred
 * deletions being delivered by hand.
 */
#include "Libs/UI/Views/extension-view.h"
#include "Libs/UI/Views/qk-window-controller.h"
#include "Libs/UI/Views/qk-window.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Libs/UI/Views/vq-view.h"
#include "Libs/UI/hex-color.h"
#include "Libs/UI/library-stand-in.h"
#include "support/log-capture.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(VqView, HexadecimalColourTexts)
{
    struct Case
    {
        const char *text;
        std::optional<QColor> color;
    };
    // Three digits are doubled, so "#f80" reads as ff, 88, 00 and gives 255, 136, 0. Surrounding
    // spaces, a missing # and mixed case are accepted; five or seven digits are not. "+1+2+3" has
    // six characters whose pairs would pass a number parser that allows signs, so the digits
    // themselves must be checked.
    const Case cases[] = {
        {"#FFF", QColor(255, 255, 255)},
        {" fff ", QColor(255, 255, 255)},
        {"ffffff", QColor(255, 255, 255)},
        {"#f80", QColor(255, 136, 0)},
        {"#1a2B3c", QColor(26, 43, 60)},
        {"#ff880", std::nullopt},
        {"ggg", std::nullopt},
        {"", std::nullopt},
        {"##fff", std::nullopt},
        {"+1+2+3", std::nullopt},
        {"#ff88001", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> color = vqColorFromHexString(QString::fromUtf8(c.text), 0.5);
        // Stops the test on a mismatch, so that c.color is not dereferenced below when it is
        // empty.
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.text;
        if (color) {
            EXPECT_EQ(color->rgb(), c.color->rgb()) << c.text;
            // The colour does not store its alpha as a double, so 0.5 comes back slightly off.
            EXPECT_NEAR(color->alphaF(), 0.5, 0.001) << c.text;
        }
    }
}

TEST(VqView, StylingKeys)
{
    VqView view;
    EXPECT_TRUE(view.setValueForKey(QStringLiteral("BGColor"), QStringLiteral("#f00")));
    ASSERT_TRUE(view.backgroundColor());
    EXPECT_EQ(view.backgroundColor()->rgb(), QColor(255, 0, 0).rgb());
    // Text that is not a colour clears the background.
    EXPECT_TRUE(view.setValueForKey(QStringLiteral("bgcolor"), QStringLiteral("ggg")));
    EXPECT_FALSE(view.backgroundColor());

    view.setValueForKey(QStringLiteral("border"), QStringLiteral("Top, left"));
    // Borders add up over calls: top and left stay set from the line before. The empty entry and
    // the unknown "sideways" are skipped without losing "bottom".
    view.setValueForKey(QStringLiteral("border"), QStringLiteral("bottom,,sideways"));
    EXPECT_TRUE(view.borderTop() && view.borderLeft() && view.borderBottom());
    EXPECT_FALSE(view.borderRight());

    view.setValueForKey(QStringLiteral("cornerRadius"), 6);
    // The text "9" under this key leaves the radius at the 6 set before.
    view.setValueForKey(QStringLiteral("corner"), QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 6);

    bool told = false;
    QObject::connect(&view, &VqView::opaqueChanged, [&](bool) { told = true; });
    view.setValueForKey(QStringLiteral("opaque"), 1);
    EXPECT_TRUE(view.isViewOpaque());
    EXPECT_TRUE(told);

    // Keys outside the table and missing values are the caller's undefined keys.
    EXPECT_FALSE(view.setValueForKey(QStringLiteral("minleft"), 200));
    EXPECT_FALSE(view.setValueForKey(QStringLiteral("bgcolor"), QVariant()));

    // A layout's dynamic properties reach the same table.
    VqView styled;
    styled.setProperty("bg", QStringLiteral("0f0"));
    // Setting the dynamic property alone is not relied on; this call applies it, and "0f0" becomes
    // 0, 255, 0.
    styled.awakeFromLayout();
    ASSERT_TRUE(styled.backgroundColor());
    EXPECT_EQ(styled.backgroundColor()->rgb(), QColor(0, 255, 0).rgb());
}

TEST(VqView, EmbeddingAControllerOnceAndReplacingIt)
{
    VqViewController host;
    auto *container = new VqView;
    auto *hostLayout = new QVBoxLayout(host.view());
    // The container must sit inside the host's view before a controller is embedded, since the
    // parent controller is found through the views around it.
    hostLayout->addWidget(container);

    auto *first = new VqViewController;
    container->setViewController(first);
    // Embedding the same controller again must not list it twice among the children.
    container->setViewController(first);
    EXPECT_EQ(host.childControllers(), QList<VqViewControllerBase *> {first});
    EXPECT_EQ(first->parentController(), &host);
    EXPECT_EQ(first->view()->parentWidget(), container);

    QPointer<VqViewController> firstAlive(first);
    // Detaching takes effect at once but the deletion is deferred, so first can still be asked for
    // its parent until the events are sent below.
    container->setViewController(nullptr);
    EXPECT_TRUE(host.childControllers().isEmpty());
    EXPECT_EQ(first->parentController(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstAlive.isNull()); // the view owned it

    // Outside any controller's view the controller is shown but has no parent.
    VqView loose;
    VqViewController shown;
    loose.setViewController(&shown);
    EXPECT_EQ(shown.view()->parentWidget(), &loose);
    EXPECT_EQ(shown.parentController(), nullptr);
    loose.setViewController(nullptr);
}

TEST(QKWindow, AnswersItsOwnLibraryNeverAnotherWindows)
{
    CurrentLibraryScope scope;
    auto mine = std::make_shared<StandInLibrary>(QStringLiteral("mine"));
    auto other = std::make_shared<StandInLibrary>(QStringLiteral("other"));
    scope.source->current = other;

    QKWindow window;
    QKWindowController controller;
    controller.setLibrary(mine);
    controller.setWindow(&window);
    EXPECT_EQ(window.windowController(), &controller);

    // Capturing starts after the window is wired up, so the two warnings counted below come from
    // the two calls to library().
    LogCapture log;
    EXPECT_EQ(window.library(), mine);
    EXPECT_EQ(window.library(), mine);
    const QStringList warnings = log.messages(VqLogLevel_warning);
    // The mismatch is reported on both calls, not just the first, and the window still answers
    // with its own library.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.first().startsWith(QLatin1String("Library mine not found in")));
    EXPECT_TRUE(warnings.first().endsWith(QLatin1String(". Instead other")));

    scope.source->current = mine;
    log.clear();
    EXPECT_EQ(window.library(), mine);
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());

    // A closed library is none, not the current one.
    controller.setLibrary(nullptr);
    EXPECT_EQ(window.library(), nullptr);

    // With no window controller there is no library of its own to answer with, so the current one
    // is used.
    QKWindow plain;
    EXPECT_EQ(plain.library(), mine);
}

TEST(QKWindow, ClosingCommitsTheEditInProgress)
{
    QKWindow window;
    auto *field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    field->setFocus();
    int commits = 0;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { ++commits; });
    // Changing the text by code does not emit editingFinished, so a commit counted here does not
    // come from this line.
    field->setText(QStringLiteral("typed"));
    window.close();
    // A lower bound, because the signal may fire more than once while the window closes and loses
    // focus.
    EXPECT_GE(commits, 1);
}

TEST(ExtensionView, ShowsTheViewAndSizesTheWindowBelowItsTopLeftCorner)
{
    QWidget window;
    auto *extension = new ExtensionView(&window);
    auto *layout = new QVBoxLayout(&window);
    // Without margins the extension fills the window, so a 500 by 300 view calls for a window of
    // exactly that size.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(extension);
    window.setGeometry(100, 120, 600, 400);
    window.show();
    // Read after showing, so that a position changed on the way to the screen does not count as a
    // move by the extension.
    const QPoint corner = window.geometry().topLeft();

    auto *first = new QWidget;
    first->resize(500, 300);
    extension->setContainerView(first);
    // The resize may take effect later, so this polls for up to 200 times 10 ms, about two
    // seconds, and stops as soon as the size fits.
    for (int wait = 0; wait < 200 && window.size() != QSize(500, 300); ++wait)
        QTest::qWait(10);
    EXPECT_EQ(window.size(), QSize(500, 300));
    EXPECT_EQ(window.geometry().topLeft(), corner);
    EXPECT_EQ(first->parentWidget(), extension);

    auto *second = new QWidget;
    // Same size as the first view, so the swap can be checked at once without waiting for another
    // resize.
    second->resize(500, 300);
    extension->setContainerView(second);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isVisible());
}

TEST(VqView, AnEmbeddedControllerGoesWithTheViewAndCleansUpOnce)
{
    struct Counting : VqViewController
    {
        // The test keeps its own reference to the counter, which can then be read after the
        // controller is gone.
        std::shared_ptr<int> cleanups = std::make_shared<int>(0);
        void cleanupViewVisible() override { ++*cleanups; }
    };
    auto *controller = new Counting;
    const std::shared_ptr<int> cleanups = controller->cleanups;
    QPointer<VqViewController> alive(controller);
    {
        VqView container;
        container.setViewController(controller);
        container.show();
        // The block ends with the container still on screen, so destroying it has to clean up the
        // controller and delete it, with one cleanup in total.
        EXPECT_EQ(controller->viewState(), VqViewState::visible);
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(*cleanups, 1);
}

TEST(VqView, AMenuDelegateAnsweringNoneClearsTheViewsMenu)
{
    struct Delegate : QObject, QKMenuDelegate
    {
        QMenu *menuForView(QWidget *, QContextMenuEvent *) override { return answer; }
        QMenu *answer = nullptr;
    };
    VqView view;
    view.resize(50, 50);
    view.show();
    QMenu own;
    own.addAction(QStringLiteral("Paste"));
    view.setMenu(&own);
    Delegate delegate;
    // The view already has a menu of its own, so a null result below shows that the delegate's
    // answer replaced it rather than being ignored.
    view.setMenuDelegate(&delegate);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(&view, &event);
    EXPECT_EQ(view.menu(), nullptr);
}
