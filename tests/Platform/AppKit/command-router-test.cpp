/*
 * Checks how a command travels from the focused widget outwards to the application, how a menu
 * takes its enabled state from the same route, and where a popover is placed. RouterFixture builds
 * a window with one target at each stage, and each target logs what it performs, so a test can
 * tell who got a command. The router is a shared object that outlives each fixture, so the fixture
 * hooks its targets in on construction and takes the library and application ones out again on
 * destruction.
 */
#include "Platform/AppKit/command-router.h"
#include "Platform/AppKit/popover.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using platform::CommandRouter;
using platform::CommandTarget;
using platform::RoutedAction;
using platform::SupplementalTargets;

namespace {

// Handling and validating are separate answers: a refused command must also be in the handled
// list, or the target would just be passed over. Each performed command is logged with the
// target's name in front, as in "library:doExport:".
class Target : public QObject, public CommandTarget
{
public:
    Target(QString name, QStringList commands, QStringList refused = {})
        : m_name(std::move(name)), m_commands(std::move(commands)), m_refused(std::move(refused))
    { }
    bool handlesCommand(const QString &command) const override
    {
        return m_commands.contains(command);
    }
    bool validateCommand(const QString &command, QAction *) const override
    {
        return !m_refused.contains(command);
    }
    void performCommand(const QString &command, QObject *) override
    {
        performed << m_name + QLatin1Char(':') + command;
    }
    QStringList performed;

private:
    QString m_name;
    QStringList m_commands;
    QStringList m_refused;
};

// A view whose controller is a command target, like a list inside a library window.
struct RouterFixture
{
    RouterFixture()
    {
        auto *layout = new QVBoxLayout(&window);
        auto *pane = new QWidget;
        // Nothing but this property ties the controller to the pane, so it is what brings the
        // controller into the chain. The value is stored as a plain QObject pointer, hence the
        // explicit template argument.
        pane->setProperty("folvaraController", QVariant::fromValue<QObject *>(&controller));
        auto *paneLayout = new QVBoxLayout(pane);
        paneLayout->addWidget(field);
        layout->addWidget(pane);
        window.show();
        // The chain starts at the focused widget, so the window is shown and made active before
        // the field takes the focus.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        SupplementalTargets::of(&window)->addObject(&supplemental);
        // The provider answers for this window alone; for another window there is no library
        // target.
        CommandRouter::shared().setLibraryTargetProvider(
            [this](QWidget *forWindow) { return forWindow == &window ? &library : nullptr; });
        CommandRouter::shared().setApplicationTarget(&application);
    }
    // The provider's lambda holds a pointer to this fixture, and the application target is a
    // member of it. Both must leave the shared router before the members are destroyed, or the
    // next test would reach into a dead object.
    ~RouterFixture()
    {
        CommandRouter::shared().setLibraryTargetProvider({});
        CommandRouter::shared().setApplicationTarget(nullptr);
    }
    QWidget window;
    QLineEdit *field = new QLineEdit;
    // The lists overlap on purpose: doConfirm: is handled by controller and supplemental,
    // doExport: by library and application. The order of the chain alone decides who performs
    // them.
    Target controller {QStringLiteral("controller"),
                       {QStringLiteral("doConfirm:"), QStringLiteral("doDelete:")},
                       {QStringLiteral("doDelete:")}};
    Target supplemental {QStringLiteral("supplemental"),
                         {QStringLiteral("doConfirm:"), QStringLiteral("doToggleSidebar:")}};
    Target library {QStringLiteral("library"), {QStringLiteral("doExport:")}};
    Target application {QStringLiteral("application"),
                        {QStringLiteral("doExport:"), QStringLiteral("doQuit:")}};
};

} // namespace

TEST(CommandRouter, TheFirstTargetInTheChainGetsTheCommand)
{
    RouterFixture f;
    const QList<QObject *> chain = CommandRouter::shared().chain(&f.window);
    ASSERT_GE(chain.size(), 4);
    EXPECT_EQ(chain.first(), f.field);
    EXPECT_LT(chain.indexOf(&f.controller), chain.indexOf(&f.supplemental));
    EXPECT_LT(chain.indexOf(&f.supplemental), chain.indexOf(&f.library));
    EXPECT_EQ(chain.last(), &f.application);

    // Each command is performed once, and the exact lists below show that the later handler of a
    // shared command, such as the application for doExport:, got nothing.
    for (const char *command : {"doConfirm:", "doToggleSidebar:", "doExport:", "doQuit:"})
        EXPECT_TRUE(
            CommandRouter::shared().perform(QString::fromLatin1(command), nullptr, &f.window))
            << command;
    EXPECT_EQ(f.controller.performed, QStringList {"controller:doConfirm:"});
    EXPECT_EQ(f.supplemental.performed, QStringList {"supplemental:doToggleSidebar:"});
    EXPECT_EQ(f.library.performed, QStringList {"library:doExport:"});
    EXPECT_EQ(f.application.performed, QStringList {"application:doQuit:"});

    // Refused by the first that handles it: not handed further, not performed.
    EXPECT_FALSE(CommandRouter::shared().perform(QStringLiteral("doDelete:"), nullptr, &f.window));
    EXPECT_FALSE(CommandRouter::shared().perform(QStringLiteral("doNothing:"), nullptr, &f.window));

    // No other target handles this command, so once the supplemental one is removed the lookup
    // ends in null.
    SupplementalTargets::of(&f.window)->removeObject(&f.supplemental);
    EXPECT_EQ(CommandRouter::shared().targetFor(QStringLiteral("doToggleSidebar:"), &f.window),
              nullptr);
}

TEST(CommandRouter, AMenuValidatesItsItemsBeforeItShows)
{
    RouterFixture f;
    QMenu menu;
    auto *confirm
        = new RoutedAction(QStringLiteral("Confirm"), QStringLiteral("doConfirm:"), &menu);
    auto *remove = new RoutedAction(QStringLiteral("Delete"), QStringLiteral("doDelete:"), &menu);
    auto *orphan = new RoutedAction(QStringLiteral("Orphan"), QStringLiteral("doNobody:"), &menu);
    QMenu *submenu = menu.addMenu(QStringLiteral("More"));
    auto *nested = new RoutedAction(QStringLiteral("Quit"), QStringLiteral("doQuit:"), submenu);
    menu.addActions({confirm, remove, orphan});
    submenu->addAction(nested);
    CommandRouter::shared().install(&menu);
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(confirm->isEnabled());
    // Two different reasons to be disabled: the controller handles doDelete: but refuses it, while
    // no target handles doNobody: at all.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(nested->isEnabled());
    menu.hide();

    confirm->trigger();
    EXPECT_EQ(f.controller.performed, QStringList {"controller:doConfirm:"});
}

TEST(Popover, PlacedOnThePreferredEdgeWhenItFitsAndClosesWithADidClose)
{
    const QRect screen(0, 0, 1000, 800);
    Qt::Edge edge = Qt::TopEdge;
    // The anchor's centre is x 449 by QRect's integer arithmetic, so the popover starts at 449 -
    // 100 = 349, just under the anchor at 300 + 20 = 320.
    QPoint origin = platform::Popover::placement(QRect(400, 300, 100, 20), QSize(200, 100), screen,
                                                 Qt::BottomEdge, &edge);
    EXPECT_EQ(edge, Qt::BottomEdge);
    EXPECT_EQ(origin, QPoint(349, 320));
    // Below the anchor it would reach 780 + 100 = 880, past the screen's 800, so it flips above:
    // 760 - 100 = 660.
    origin = platform::Popover::placement(QRect(400, 760, 100, 20), QSize(200, 100), screen,
                                          Qt::BottomEdge, &edge);
    EXPECT_EQ(edge, Qt::TopEdge);
    EXPECT_EQ(origin.y(), 660);
    origin = platform::Popover::placement(QRect(950, 300, 40, 20), QSize(200, 100), screen,
                                          Qt::BottomEdge, &edge);
    EXPECT_EQ(origin.x(), 800); // slid along the edge to stay on the screen

    QWidget window;
    window.resize(400, 300);
    window.show();
    // Declared after its parent window, so it is destroyed first and the window does not delete a
    // stack object.
    platform::Popover popover(&window);
    popover.setContentWidget(new QLineEdit);
    QSignalSpy closed(&popover, &platform::Popover::didClose);
    popover.showRelativeTo(QRect(10, 10, 50, 20), &window, Qt::BottomEdge);
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::Popup));
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closed.count(), 1);
}
