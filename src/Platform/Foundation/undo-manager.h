#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Records undo actions in groups and replays them: the platform's undo manager.
//
// Actions are closures registered for a target (any address that identifies their owner, so
// that removeAllActions(target) can drop them). They are collected into the open group; with
// groupsByEvent (the default) a registration outside any group opens one that closes at the
// end of the current event loop pass, so one user event becomes one undo step. Undoing a
// group runs its actions newest first; what they register meanwhile becomes the redo group,
// and the other way round. A new registration outside undo or redo clears the redo stack.
//
// Every member may be called from any thread. One lock guards the manager's stacks and is
// never held while something else runs: actions run on the thread that calls undo() or
// redo(), and checkpoint observers on the calling thread, both without it, so that they may
// wait for other threads that use the manager meanwhile. Subclasses (long groups across many
// events, say) override undo(), redo(), canUndo(), canRedo() and removeAllActions() and may
// take lock() for their own state, never across a call of the manager.
class UndoManager
{
public:
    using Action = std::function<void()>;
    using ObserverId = std::uint64_t;

    UndoManager();
    virtual ~UndoManager();
    UndoManager(const UndoManager &) = delete;
    UndoManager &operator=(const UndoManager &) = delete;

    // Ignored while registration is disabled.
    void registerUndo(const void *target, Action action);

    void beginUndoGrouping();
    // Closes the innermost group; closing the outermost one makes it an undo (or redo) step,
    // unless it holds no action. Does nothing (with a warning) when no group is open.
    void endUndoGrouping();
    int groupingLevel() const;
    // The groups opened by beginUndoGrouping(), without the one the current event opened.
    int explicitGroupingLevel() const;
    // Closes the group that the current event opened, if any (pending changes handed over
    // first), so that what follows becomes a step of its own; explicit groups stay open.
    void endEventGroup();
    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);

    // The number of undo steps kept (0: no limit); the oldest steps are dropped beyond it.
    int levelsOfUndo() const;
    void setLevelsOfUndo(int levels);

    // Counted: registration is enabled again after as many enable calls as disable calls.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    // Closes an open event group first; refused (with a warning) inside an explicit group.
    virtual void undo();
    virtual void redo();
    bool isUndoing() const;
    bool isRedoing() const;

    // The name of the open group (or of the step just closed when none is open).
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    virtual void removeAllActions();
    void removeAllActions(const void *target);

    // Called when a group opens or closes and before undo and redo: owners of pending changes
    // (a context) hand them over at these points. Called on the calling thread, without the
    // manager's lock.
    ObserverId addCheckpointObserver(std::function<void()> observer);
    void removeCheckpointObserver(ObserverId id);

    // Steps on each stack, for tests and menus.
    int undoCount() const;
    int redoCount() const;

protected:
    std::mutex &lock() const { return m_lock; }

private:
    struct Entry
    {
        const void *target;
        Action action;
    };
    struct Group
    {
        QString name;
        std::vector<Entry> entries;
    };
    enum class Mode { normal, undoing, redoing };

    // Runs the checkpoint observers; called without the lock.
    void checkpoint();
    // The rest: called with the lock held.
    void endGroupLocked();
    void closeOutermost(Group group);
    void performStep(bool undoStep);
    void scheduleEventEnd();

    mutable std::mutex m_lock;
    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    std::vector<Group> m_openGroups; // innermost last
    bool m_eventGroupOpen = false; // the outermost open group was opened by an event
    bool m_groupsByEvent = true;
    int m_levels = 0;
    int m_disabled = 0;
    Mode m_mode = Mode::normal;
    QString m_lastClosedName;
    std::vector<std::pair<ObserverId, std::function<void()>>> m_checkpointObservers;
    ObserverId m_nextObserverId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform
