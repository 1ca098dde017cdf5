/*
 * Checks that a long group turns many undo steps into one. Steps are closed either by a turn of
 * the event loop, for changes made through the database context, or by explicit grouping calls on
 * a bare manager. While the group is open canUndo() is false; after endLongGroup() one undo()
 * takes back everything recorded in between. Steps made before or after the group stay separate
 * and are undone in reverse order.
 */
#include "Cocoa/qk-undo-manager.h"
#include "Platform/Foundation/operation-queue.h"
#include "support/library-database.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Stands in for an import: three queued operations, each of which adds one document on the
// main context, while the queue being busy holds the long group open.
void runStandInImport(dbtest::LibraryDatabase &database, QKUndoManager &undo,
                      const QStringList &uids)
{
    undo.beginLongGroup();
    // Holds even when earlier steps exist, as in the last test, where a record was inserted
    // before.
    EXPECT_FALSE(undo.canUndo());
    for (const QString &uid : uids) {
        database.insert(QStringLiteral("DocumentSchema"), uid,
                        {{QStringLiteral("reference"), uid}});
        // Each operation's save ends its own event: one ordinary undo step.
        QCoreApplication::processEvents();
        EXPECT_FALSE(undo.canUndo()); // still running
    }
    undo.endLongGroup();
}

// A record that is found but marked deleted counts as gone, so an undone insert passes whether or
// not the lookup still returns it.
bool exists(dbtest::LibraryDatabase &database, const QString &uid)
{
    const auto record = database.recordWithUid(QStringLiteral("DocumentSchema"), uid);
    return record && !record->isDeleted();
}

} // namespace

TEST(QKUndoManager, ALongGroupUndoesAndRedoesAsOneImportStep)
{
    dbtest::LibraryDatabase database;
    // The cast gives null if the context has another kind of undo manager, so the assertion has to
    // come before the first use.
    auto undo = std::dynamic_pointer_cast<QKUndoManager>(database.main()->undoManager());
    ASSERT_TRUE(undo) << "the main context's undo manager has long groups";
    const QStringList uids {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    runStandInImport(database, *undo, uids);
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Import"));

    undo->undo();
    for (const QString &uid : uids)
        EXPECT_FALSE(exists(database, uid)) << uid.toStdString();
    // Nothing is left after one undo, which shows that the three inserts did not remain as steps
    // of their own.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Import"));

    undo->redo();
    for (const QString &uid : uids)
        EXPECT_TRUE(exists(database, uid)) << uid.toStdString();
    EXPECT_FALSE(undo->canRedo());
    EXPECT_TRUE(undo->canUndo());
}

TEST(QKUndoManager, ALaterEditUndoesFirst)
{
    dbtest::LibraryDatabase database;
    auto undo = std::dynamic_pointer_cast<QKUndoManager>(database.main()->undoManager());
    ASSERT_TRUE(undo);
    runStandInImport(database, *undo,
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const auto edited
        = database.recordWithUid(QStringLiteral("DocumentSchema"), QStringLiteral("b"));
    edited->setValue(QStringLiteral("reference"), QStringLiteral("edited"));
    // A turn of the event loop closes the edit as its own step, after the import's group.
    QCoreApplication::processEvents();

    // The first undo only brings "edited" back to "b"; the second removes the whole import.
    undo->undo();
    EXPECT_EQ(edited->value(QStringLiteral("reference")), QStringLiteral("b"));
    EXPECT_TRUE(exists(database, QStringLiteral("a")));
    undo->undo();
    EXPECT_FALSE(exists(database, QStringLiteral("a")));
    EXPECT_FALSE(exists(database, QStringLiteral("c")));
}

TEST(QKUndoManager, UndoWhileRunningClosesTheGroupAndUnbalancedCallsAreHarmless)
{
    QKUndoManager undo;
    int value = 0;
    // An end without a begin does nothing, and the second begin does not nest: one undo() is
    // enough to leave no group open.
    undo.endLongGroup();
    undo.beginLongGroup();
    undo.beginLongGroup();
    for (int i = 0; i < 3; ++i) {
        // Without an event loop, the explicit grouping is what makes each pass a separate step.
        undo.beginUndoGrouping();
        undo.registerUndo(&value, [&value] { --value; });
        ++value;
        undo.endUndoGrouping();
    }
    EXPECT_FALSE(undo.canUndo());
    // Undo by other means than the menu closes the long group first.
    undo.undo();
    // The value had reached 3, and the single undo() ran all three decrements.
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(undo.isLongGroupOpen());

    undo.beginLongGroup();
    // Dropping the actions also closes the open group, so no endLongGroup() has to follow.
    undo.removeAllActions();
    EXPECT_FALSE(undo.isLongGroupOpen());
    EXPECT_FALSE(undo.canUndo());
}

TEST(QKUndoManager, AGroupWhoseOpeningMarkerWasDroppedStopsWhenNothingIsLeft)
{
    QKUndoManager undo;
    // Four changes do not fit into three levels, so the oldest entries are dropped, the start of
    // the group among them. The value is 4 when undo() is called; it runs the two changes still
    // kept and stops at the empty stack, which leaves 2.
    undo.setLevelsOfUndo(3);
    int value = 0;
    undo.beginLongGroup();
    for (int i = 0; i < 4; ++i) {
        undo.beginUndoGrouping();
        undo.registerUndo(&value, [&value] { --value; });
        ++value;
        undo.endUndoGrouping();
    }
    undo.endLongGroup();
    undo.undo();
    EXPECT_EQ(undo.undoCount(), 0);
    EXPECT_EQ(value, 2); // two change steps were kept
}

TEST(QKUndoManager, AnEditOfTheEventThatStartsTheImportStaysOutsideIt)
{
    dbtest::LibraryDatabase database;
    auto undo = std::dynamic_pointer_cast<QKUndoManager>(database.main()->undoManager());
    ASSERT_TRUE(undo);
    // The insert is closed as its own step, so undoing the later edit leaves the record in place.
    const auto edited = database.insert(QStringLiteral("DocumentSchema"), QStringLiteral("kept"));
    QCoreApplication::processEvents();
    // The user's edit and the start of the import happen in one event.
    edited->setValue(QStringLiteral("reference"), QStringLiteral("typed"));
    // No event has ended since the edit, so its change is still pending when the group begins. It
    // has to be closed as a step first, or undoing the import would take "typed" back as well.
    runStandInImport(database, *undo, {QStringLiteral("a"), QStringLiteral("b")});

    undo->undo();
    EXPECT_FALSE(exists(database, QStringLiteral("a")));
    EXPECT_EQ(edited->value(QStringLiteral("reference")), QStringLiteral("typed"));
    undo->undo();
    // The record was inserted without a reference, so undoing the edit leads back to an invalid
    // value.
    EXPECT_FALSE(edited->value(QStringLiteral("reference")).isValid());
}
