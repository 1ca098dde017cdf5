#include "Platform/Foundation/undo-manager.h"
#include "Platform/Store/object-store-fixture.h"
#include "support/hang-guard.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

// A value with undoable setters, as a document model would register them.
struct Value
{
    UndoManager &undo;
    int value = 0;
    void set(int v)
    {
        const int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        value = v;
    }
};

TEST(UndoManager, GroupsUndoAndRedoNewestFirst)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Value a {undo};
    undo.beginUndoGrouping();
    a.set(1);
    a.set(2);
    undo.setActionName(QStringLiteral("Typing"));
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    a.set(3);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 2);
    EXPECT_EQ(undo.undoActionName(), QString());

    undo.undo();
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    undo.undo();
    EXPECT_EQ(a.value, 0); // both steps of the group, newest first
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Typing"));
    undo.redo();
    EXPECT_EQ(a.value, 2);
    undo.redo();
    EXPECT_EQ(a.value, 3);
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    a.set(9); // a new action clears what could be redone
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManager, LevelsRegistrationSwitchAndTargets)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    undo.setLevelsOfUndo(2);
    Value a {undo};
    Value b {undo};
    a.set(1);
    a.set(2);
    a.set(3);
    EXPECT_EQ(undo.undoCount(), 2); // the oldest step went
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    a.set(4);
    undo.enableUndoRegistration();
    a.set(5);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_EQ(undo.undoCount(), 2);

    b.set(7);
    undo.removeAllActions(&a);
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 5);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, EventGroupsCloseAtTheEndOfTheEventLoopPass)
{
    UndoManager undo;
    Value a {undo};
    a.set(1);
    a.set(2);
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
    ASSERT_TRUE(storetest::waitUntil([&] { return undo.groupingLevel() == 0; }));
    a.set(3);
    undo.undo(); // closes the open event group first
    EXPECT_EQ(a.value, 2);
    undo.undo();
    EXPECT_EQ(a.value, 0);

    // Undo is refused inside an explicit group.
    undo.beginUndoGrouping();
    a.set(5);
    undo.undo();
    EXPECT_EQ(a.value, 5);
    undo.endUndoGrouping();
}

TEST(UndoManager, ActionsAndCheckpointsMayWaitForThreadsThatUseTheManager)
{
    // As a page edit's undo step hands its work to another thread and waits for it.
    const testenv::HangGuard guard("an undo action waiting for a thread that registers undo");
    const auto onOtherThread = [](const std::function<void()> &work) {
        std::thread other(work);
        other.join();
    };
    UndoManager undo;
    undo.setGroupsByEvent(false);
    int value = 1;
    undo.registerUndo(&value, [&] {
        onOtherThread([&] {
            value = 0;
            undo.registerUndo(&value, [&] { value = 1; });
        });
    });
    undo.undo();
    EXPECT_EQ(value, 0);
    ASSERT_EQ(undo.redoCount(), 1); // what the action registered meanwhile is the redo step
    undo.redo();
    EXPECT_EQ(value, 1);

    int checkpoints = 0;
    undo.addCheckpointObserver(
        [&] { onOtherThread([&] { checkpoints += 1 + undo.undoCount(); }); });
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(checkpoints, 2);
}

} // namespace
