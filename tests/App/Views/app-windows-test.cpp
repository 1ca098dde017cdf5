/*
 * Checks the main menu's hiding of items, the library chooser, the loading overlays and a
 * colour-filled view by building the widgets and reading back their state, geometry or pixels. The
 * chooser is given callbacks that append to one list of events, so a single comparison covers both
 * what was called and in which order. The overlays share a helper that measures their visible
 * widgets at a small and a large size.
 */
#include "App/Views/qk-chooser-window.h"
#include "App/Views/qk-main-menu.h"
#include "Library/Views/qk-dual-appearance-color-view.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/vq-icloud-download-view-controller.h"
#include "Library/Views/vq-overlay-view-controller.h"
#include "Library/Views/vq-unlock-view-controller.h"
#include "Platform/AppKit/command-router.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Searches the whole object tree under the bar, so items in nested menus are found as long as
// their parents lead back to it. The order is that of findChildren, not necessarily the order on
// screen.
QList<platform::RoutedAction *> itemsFor(QMenuBar *bar, const QString &command)
{
    QList<platform::RoutedAction *> found;
    for (platform::RoutedAction *action : bar->findChildren<platform::RoutedAction *>()) {
        if (action->command() == command)
            found.append(action);
    }
    return found;
}

TEST(MainMenu, HidesOnlyTheFirstItemOfACommandDepthFirst)
{
    QMainWindow window;
    QMenuBar *bar = vqInstallMainMenu(&window);
    const QString review = MainMenuCommand::writeReview;
    // A submenu of the first menu comes before the later menus' items.
    QMenu *file = bar->actions().first()->menu();
    QMenu *nested = file->addMenu(QStringLiteral("More"));
    auto *early = new platform::RoutedAction(QStringLiteral("Review"), review, nested);
    nested->addAction(early);
    // Guards the setup: there must be one installed item and the one added above, or hiding "the
    // first" would prove nothing.
    ASSERT_EQ(itemsFor(bar, review).size(), 2);

    EXPECT_TRUE(vqHideFirstMenuItem(bar, review));
    EXPECT_FALSE(early->isVisible());
    for (platform::RoutedAction *item : itemsFor(bar, review)) {
        if (item != early) {
            EXPECT_TRUE(item->isVisible());
        }
    }
    EXPECT_FALSE(vqHideFirstMenuItem(bar, QStringLiteral("doNothingAtAll:")));
}

TEST(ChooserWindow, ListsTheRecentLibrariesAndOffersItsActions)
{
    QStringList events;
    QKChooserWindow::Actions actions;
    actions.recentDocuments = [] {
        return QVariantList {
            QVariantMap {{QStringLiteral("title"), QStringLiteral("Office.folvara-space")},
                         {QStringLiteral("path"), QStringLiteral("/home/ada/Office.folvara-space")},
                         {QStringLiteral("url"),
                          QUrl::fromLocalFile(QStringLiteral("/home/ada/Office.folvara-space"))}}};
    };
    actions.openLibrary
        = [&](const QUrl &url) { events.append(QStringLiteral("open ") + url.toLocalFile()); };
    actions.newLibrary = [&](bool folder) {
        events.append(folder ? QStringLiteral("new folder") : QStringLiteral("new package"));
    };
    actions.openPanel = [&] { events.append(QStringLiteral("panel")); };
    actions.closedByUser = [&] { events.append(QStringLiteral("closed")); };
    QKChooserWindow chooser(actions);
    chooser.show();
    ASSERT_EQ(chooser.recentList()->count(), 1);
    // The order of the names is the order of the events expected below. No row is clicked
    // beforehand, so "chooserOpen" has to act on the one recent library without a selection by the
    // user.
    for (const char *button : {"chooserOpen", "chooserNew", "chooserNewFolder", "chooserOpenOther"})
        QTest::mouseClick(chooser.findChild<QPushButton *>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    QKChooserAdapter adapter(&chooser);
    // Closing through the adapter must not count as the user's doing, whereas close() on the
    // reopened window does. The expected list therefore holds a single "closed", at its end.
    adapter.closeChooser();
    EXPECT_FALSE(chooser.isVisible());
    adapter.openChooser();
    chooser.close();
    EXPECT_EQ(events,
              QStringList({QStringLiteral("open /home/ada/Office.folvara-space"),
                           QStringLiteral("new package"), QStringLiteral("new folder"),
                           QStringLiteral("panel"), QStringLiteral("closed")}));
}

// Every visible widget of the view lies inside it, and their common box sits in its middle.
void expectCentredAndUnclipped(QWidget *view, const QSize &size, const char *what)
{
    view->resize(size);
    view->show();
    QTest::qWait(1);
    QRect box;
    for (QWidget *child : view->findChildren<QWidget *>()) {
        // Only widgets without child widgets are measured. A container that fills the view would
        // stretch the common box to the whole view, and off-centre contents would then pass.
        if (!child->isVisibleTo(view) || !child->findChildren<QWidget *>().isEmpty())
            continue;
        const QRect at(child->mapTo(view, QPoint(0, 0)), child->size());
        EXPECT_TRUE(view->rect().contains(at))
            << what << " " << size.width() << "x" << size.height() << " "
            << child->metaObject()->className();
        box |= at;
    }
    // A failing ASSERT leaves only this helper; the calling test goes on with its next view. The
    // vertical tolerance is the wider one: in a view 400 high the middle is 199, so a box centred
    // from 175 to 223 passes.
    ASSERT_FALSE(box.isEmpty()) << what;
    EXPECT_NEAR(box.center().x(), view->rect().center().x(), 3) << what;
    EXPECT_NEAR(box.center().y(), view->rect().center().y(), 24) << what;
    view->hide();
}

TEST(LoadingOverlays, AreCentredAndUnclippedFromTheSmallestWindowToALargeScreen)
{
    const QSize smallest = QKFolvaraWindowController::minimumWindowSize() - QSize(0, 80);
    const QSize large(2560, 1440);
    VqOverlayViewController loading;
    VqICloudDownloadViewController download;
    download.progress().setTotalFiles(3);
    download.progress().setDownloadedFiles(1);
    VqUnlockViewController unlock;
    unlock.view();
    unlock.passwordField()->setText(QStringLiteral("x"));
    unlock.updateCapsLock(true);
    // The same views are used for both sizes, so the second round also checks that a view already
    // laid out small is centred again when it grows.
    for (const QSize &size : {smallest, large}) {
        expectCentredAndUnclipped(loading.view(), size, "loading");
        expectCentredAndUnclipped(download.view(), size, "download");
        expectCentredAndUnclipped(unlock.view(), size, "unlock");
    }
}

} // namespace

namespace {

TEST(DualAppearanceColorView, FillsWithTheWindowColourWhateverItsColoursUnlessTurnedOff)
{
    QKDualAppearanceColorView view;
    view.resize(40, 30);
    // Both differ from the window colour set below, so a fill with either of them fails the
    // comparison.
    view.setLightColor(Qt::red);
    view.setDarkColor(Qt::blue);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x30, 0x40));
    view.setPalette(palette);
    EXPECT_EQ(view.currentColor(), QColor(0x20, 0x30, 0x40));
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 15), QColor(0x20, 0x30, 0x40));

    view.setAppliesBackgroundColor(false);
    EXPECT_FALSE(view.currentColor());
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The empty flags matter: by default render() paints the window background itself, which would
    // hide whether the view still fills. The image starts transparent, so alpha 0 in the middle
    // means nothing was painted there.
    view.render(&image, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(20, 15).alpha(), 0);
}

} // namespace
