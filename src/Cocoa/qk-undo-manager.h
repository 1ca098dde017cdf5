#pragma once

#include "Platform/Foundation/undo-manager.h"

#include <QString>
#include <mutex>

// The undo manager of every library's main context, made with its plain constructor by the
// database stack. It adds long groups: a run of work over many events (an import, from the
// moment its queue gets busy until it is empty again) that one Undo takes back and one Redo
// brings back, named "Import". A long group lies on the stack between two marker steps;
// undo() and redo() repeat until they have crossed from one marker to the other. While a
// long group is open, or a group that code opened, nothing can be undone (the group of the
// current event closes by itself, and undo() closes it first); undoing closes an open long
// group first.
//
// beginLongGroup() and endLongGroup() may be called from any thread (the import queue's
// observer); a lock of this class guards the open group. undo() and redo() come from the
// main thread's menu; the markers they cross run on that thread.
class QKUndoManager : public platform::UndoManager
{
public:
    QKUndoManager() = default;

    // Does nothing while a long group is open.
    void beginLongGroup();
    // Does nothing while none is open.
    void endLongGroup();
    bool isLongGroupOpen() const;

    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    void removeAllActions() override;

    // The action name of both markers.
    static QString longGroupName();

private:
    void switchLongGroup(bool open);
    void undoWithFlag(bool undo);
    void registerMarker(const QString &marker);
    void longGroupMarker(const QString &marker);

    mutable std::mutex m_longLock;
    bool m_groupActive = false;
    // Set between the markers of a long group while an undo or redo crosses it; touched only
    // by the undoing thread.
    bool m_undoInsideLongGroup = false;
};
