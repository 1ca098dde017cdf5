/*
 * Drives view controllers through showing, hiding, invalidating and release, and compares the
 * recorded calls with the expected order. RecordingController writes its overridden hooks and the
 * forwarded signals into one list, so their relative order can be checked. On destruction that
 * list is copied into a shared one which the test still holds. Further tests cover the numbering
 * of instances, the search for a library, the pairing of observers and the conversion of raw view
 * states.
 */
#include "Libs/UI/Views/vq-view-controller.h"
#include "Libs/UI/library-stand-in.h"
#include "support/log-capture.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Records its hooks and the callbacks it hands on.
class RecordingController : public VqViewController
{
public:
    explicit RecordingController(std::shared_ptr<QKFolvaraLibrary> library = nullptr)
        : VqViewController(std::move(library))
    {
        didFinishInit();
        connect(this, &VqViewController::willAppear, this, [this] { hooks << "forward-will"; });
        connect(this, &VqViewController::didAppear, this, [this] { hooks << "forward-did"; });
        connect(this, &VqViewController::willDisappear, this,
                [this] { hooks << "forward-disappear"; });
    }
    // Runs before the base class destructor, so the copy holds just the hooks recorded up to this
    // point. A cleanup made later, from the base destructor, would be missing from it and could no
    // longer reach these overrides.
    ~RecordingController() override { *destroyedHooks = hooks; }

    QStringList hooks;
    // Shared so that a test can take its own reference before the controller is deleted and read
    // the list afterwards.
    std::shared_ptr<QStringList> destroyedHooks = std::make_shared<QStringList>();

protected:
    void setupViewController() override { hooks << "setup-controller"; }
    void setupViewVisible() override { hooks << "setup-visible"; }
    void cleanupViewVisible() override { hooks << "cleanup-visible"; }
    void addRepresentedObjectObservers() override { hooks << "add-observers"; }
    void removeRepresentedObjectObservers() override { hooks << "remove-observers"; }
};

// Keeps the overridden hooks in their order and drops the entries written by the signal
// connections, for tests that care about setup and cleanup but not about forwarding.
QStringList withoutForwards(const QStringList &hooks)
{
    QStringList result;
    for (const QString &hook : hooks) {
        if (!hook.startsWith(QLatin1String("forward")))
            result << hook;
    }
    return result;
}

} // namespace

TEST(VqViewController, ShowingAndHidingRunsTheHooksInTurn)
{
    RecordingController controller;
    QWidget *view = controller.view();
    view->show();
    EXPECT_EQ(controller.viewState(), VqViewState::visible);
    view->hide();
    EXPECT_EQ(controller.viewState(), VqViewState::hidden);
    view->show();
    // The controller is set up once, while the visible setup runs again on the second show. The
    // forwarded signals come before setup-visible when showing, and after cleanup-visible when
    // hiding.
    EXPECT_EQ(controller.hooks,
              (QStringList {"setup-controller", "forward-will", "forward-did", "setup-visible",
                            "cleanup-visible", "forward-disappear", "forward-will", "forward-did",
                            "setup-visible"}));
    // Hidden before the controller goes out of scope, since destroying it while visible takes the
    // path that warns and cleans up.
    view->hide();
}

TEST(VqViewController, UnexpectedDidAppearIsLoggedAndSwallowed)
{
    LogCapture log;
    RecordingController fresh;
    // Called directly, with no appearance under way: the hooks stay silent and the state stays at
    // initial.
    fresh.viewDidAppear();
    EXPECT_TRUE(fresh.hooks.isEmpty());
    EXPECT_EQ(fresh.viewState(), VqViewState::initial);

    RecordingController shown;
    shown.view()->show();
    // Drops the entries of the regular show, so that what follows can come from the stray call
    // alone.
    shown.hooks.clear();
    shown.viewDidAppear();
    EXPECT_TRUE(shown.hooks.isEmpty());

    const QStringList warnings = log.messages(VqLogLevel_warning);
    // Has to stop the test on a mismatch, because the entries at 0 and 1 are read next.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(
        warnings.at(0),
        QStringLiteral("#vqvc %1 viewDidAppear unexpected state=initial").arg(fresh.description()));
    EXPECT_TRUE(warnings.at(1).endsWith(QLatin1String("unexpected state=visible")));
    shown.view()->hide();
}

TEST(VqViewController, NothingRunsAfterInvalidateButDisappearingIsHandedOn)
{
    RecordingController controller;
    controller.view()->show();
    controller.invalidate();
    // The second call must add nothing: the list below holds a single cleanup-visible.
    controller.invalidate();
    EXPECT_EQ(withoutForwards(controller.hooks),
              (QStringList {"setup-controller", "setup-visible", "cleanup-visible"}));
    controller.hooks.clear();
    controller.view()->hide();
    controller.view()->show();
    // Hiding after invalidation still forwards the disappearance but runs no cleanup hook, and
    // showing again leaves no entry at all.
    EXPECT_EQ(controller.hooks, QStringList {"forward-disappear"});
    EXPECT_EQ(controller.viewState(), VqViewState::invalidated);
}

TEST(VqViewController, ReleasedWhileVisibleCleansUpOnce)
{
    LogCapture log;
    auto *visible = new RecordingController;
    visible->view()->show();
    // The record and the name are fetched now because the controller no longer exists when they
    // are compared.
    auto recorded = visible->destroyedHooks;
    const QString name = visible->description();
    visible->deleteLater();
    // No event loop runs in the test, so the deletion queued by deleteLater is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(withoutForwards(*recorded),
              (QStringList {"setup-controller", "setup-visible", "cleanup-visible"}));
    EXPECT_TRUE(log.messages(VqLogLevel_warning)
                    .contains(QStringLiteral("#vqvc %1 #deinit while still visible - calling "
                                             "cleanup")
                                  .arg(name)));

    // Hiding has already cleaned up here, so the release must not add a second cleanup-visible.
    auto *hidden = new RecordingController;
    hidden->view()->show();
    hidden->view()->hide();
    auto hiddenRecord = hidden->destroyedHooks;
    hidden->release();
    EXPECT_EQ(withoutForwards(*hiddenRecord),
              (QStringList {"setup-controller", "setup-visible", "cleanup-visible"}));
}

TEST(VqViewController, InstancesAreNumberedAcrossClasses)
{
    RecordingController first;
    VqViewController second;
    second.didFinishInit();
    // The repeated call must not use up another number; otherwise the difference checked below
    // would be 2 instead of 1.
    second.didFinishInit();
    const QStringList firstParts = first.description().split(QLatin1Char('.'));
    const QStringList secondParts = second.description().split(QLatin1Char('.'));
    ASSERT_EQ(firstParts.size(), 2);
    EXPECT_EQ(secondParts.first(), QStringLiteral("VqViewController"));
    EXPECT_EQ(secondParts.last().toInt(), firstParts.last().toInt() + 1);
}

TEST(VqViewController, LibraryFallsBackToReferenceThenCurrent)
{
    CurrentLibraryScope scope;
    auto own = std::make_shared<StandInLibrary>(QStringLiteral("own"));
    auto referenced = std::make_shared<StandInLibrary>(QStringLiteral("referenced"));
    auto current = std::make_shared<StandInLibrary>(QStringLiteral("current"));
    scope.source->current = current;

    RecordingController reference(referenced);
    RecordingController controller(own);
    controller.setReferenceController(&reference);
    EXPECT_EQ(controller.library(), own);
    // The test held the last strong reference, so the controller must not keep its library alive.
    // With its own gone, it asks the reference controller next.
    own.reset();
    EXPECT_EQ(controller.library(), referenced);
    referenced.reset();
    EXPECT_EQ(controller.library(), current);
    // The source holds this library weakly too, so after the reset its lock gives null and the
    // search ends with nothing.
    current.reset();
    EXPECT_EQ(controller.library(), nullptr);
}

TEST(VqViewController, RepresentedValueBracketsItsObservers)
{
    RecordingController controller;
    controller.setRepresentedObject(QStringLiteral("doc-1"));
    // Setting an equal value again leaves the observers in place, so one add-observers is recorded
    // and no removal.
    controller.setRepresentedObject(QStringLiteral("doc-1"));
    EXPECT_EQ(controller.hooks, QStringList {"add-observers"});
    controller.setRepresentedObject(QStringLiteral("doc-2"));
    // An invalid value removes the observers of doc-2 and adds none, which is why the list ends
    // with a removal.
    controller.setRepresentedObject(QVariant());
    EXPECT_EQ(
        controller.hooks,
        (QStringList {"add-observers", "remove-observers", "add-observers", "remove-observers"}));

    auto *released = new RecordingController;
    released->setRepresentedObject(QStringLiteral("doc-3"));
    auto recorded = released->destroyedHooks;
    // The release must remove the observers of doc-3 while the derived class still exists, or the
    // record would end at add-observers.
    released->release();
    EXPECT_EQ(*recorded, (QStringList {"add-observers", "remove-observers"}));
}

TEST(VqViewState, RawValuesAndTexts)
{
    EXPECT_EQ(vqViewStateFromRaw(2), VqViewState::visible);
    // Raw values outside the states, above or below, give nullopt instead of an invalid enum
    // value.
    EXPECT_EQ(vqViewStateFromRaw(5), std::nullopt);
    EXPECT_EQ(vqViewStateFromRaw(-1), std::nullopt);
    EXPECT_EQ(vqViewStateText(VqViewState::invalidated), QStringLiteral("invalidated"));
}
