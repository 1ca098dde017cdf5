/*
 * Collects undo actions into open groups, stacks the finished groups as steps and replays them. A
 * registration joins the innermost open group or opens an event group, whose end is queued on the
 * application object. Closing a nested group folds it into its parent; closing the outermost one
 * makes a step. undo() and redo() share performStep(), which opens a group to catch what the
 * replayed actions register. The mutex is not recursive and checkpoints run without it, so state
 * read before a checkpoint must be read again after it.
 */
#include "Platform/Foundation/undo-manager.h"

#include "Platform/Foundation/qeb-log.h"

#include <QCoreApplication>
#include <algorithm>

namespace platform {

namespace {
void warn(const QString &message)
{
    QebLog::sharedObject().logLevel(3, __FILE__, "UndoManager", __LINE__, std::nullopt, message);
}
} // namespace

UndoManager::UndoManager() = default;

UndoManager::~UndoManager()
{
    *m_alive = false;
}

void UndoManager::registerUndo(const void *target, Action action)
{
    {
        std::lock_guard guard(m_lock);
        // An empty action is dropped here, since calling an empty std::function during a replay
        // would throw.
        if (m_disabled > 0 || !action)
            return;
        // Only a registration outside a step makes the redo steps stale. While redoing, the
        // remaining redo steps must survive.
        if (m_mode == Mode::normal)
            m_redoStack.clear();
        // During undo or redo this branch is taken, because performStep() keeps a group open to
        // catch the opposite actions.
        if (!m_openGroups.empty()) {
            m_openGroups.back().entries.push_back({target, std::move(action)});
            return;
        }
        if (!m_groupsByEvent) {
            // Without event groups every stray registration is a step of its own.
            Group group;
            group.entries.push_back({target, std::move(action)});
            closeOutermost(std::move(group));
            return;
        }
    }
    // Opening the event group is a checkpoint, run without the lock.
    checkpoint();
    bool opened = false;
    {
        std::lock_guard guard(m_lock);
        // Checked again because an observer or another thread may have opened a group while the
        // lock was free. The action then joins that group, and no second end is scheduled.
        if (m_openGroups.empty()) {
            m_openGroups.emplace_back();
            m_eventGroupOpen = true;
            opened = true;
        }
        m_openGroups.back().entries.push_back({target, std::move(action)});
    }
    if (opened)
        scheduleEventEnd();
}

void UndoManager::beginUndoGrouping()
{
    // Runs before the new group exists, so pending changes land outside it. If they open an event
    // group, the new group is nested in that one.
    checkpoint();
    std::lock_guard guard(m_lock);
    m_openGroups.emplace_back();
}

void UndoManager::endEventGroup()
{
    checkpoint();
    std::lock_guard guard(m_lock);
    // With an explicit group nested inside, the size is above one and the event group is left
    // open.
    if (m_eventGroupOpen && m_openGroups.size() == 1)
        endGroupLocked();
}

void UndoManager::endUndoGrouping()
{
    // Tested before the checkpoint so that an unbalanced call does not make observers hand over
    // their changes.
    if (groupingLevel() == 0) {
        warn(QStringLiteral("endUndoGrouping without an open group"));
        return;
    }
    checkpoint();
    std::lock_guard guard(m_lock);
    endGroupLocked();
}

void UndoManager::endGroupLocked()
{
    if (m_openGroups.empty())
        return; // closed by another thread meanwhile
    Group group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (!m_openGroups.empty()) {
        // A nested group becomes part of its parent, in order.
        Group &parent = m_openGroups.back();
        for (Entry &entry : group.entries)
            parent.entries.push_back(std::move(entry));
        // The parent keeps its own name; a nested group's name moves up only to fill an empty one.
        if (parent.name.isEmpty())
            parent.name = group.name;
        return;
    }
    m_eventGroupOpen = false;
    if (m_mode == Mode::normal)
        closeOutermost(std::move(group));
    else
        m_openGroups.push_back(std::move(group)); // the step under way closes it itself
}

void UndoManager::closeOutermost(Group group)
{
    m_lastClosedName = group.name;
    // An empty group leaves no step, so undo() never spends a call on doing nothing here.
    if (group.entries.empty())
        return;
    m_undoStack.push_back(std::move(group));
    // The oldest steps are at the front: with 5 steps and a limit of 3, the first 2 are erased.
    if (m_levels > 0 && int(m_undoStack.size()) > m_levels)
        m_undoStack.erase(m_undoStack.begin(), m_undoStack.end() - m_levels);
}

int UndoManager::groupingLevel() const
{
    std::lock_guard guard(m_lock);
    return int(m_openGroups.size());
}

int UndoManager::explicitGroupingLevel() const
{
    std::lock_guard guard(m_lock);
    // An event group with two explicit groups inside has size 3 and gives 2.
    return int(m_openGroups.size()) - (m_eventGroupOpen ? 1 : 0);
}

bool UndoManager::groupsByEvent() const
{
    std::lock_guard guard(m_lock);
    return m_groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    std::lock_guard guard(m_lock);
    m_groupsByEvent = groupsByEvent;
}

int UndoManager::levelsOfUndo() const
{
    std::lock_guard guard(m_lock);
    return m_levels;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    std::lock_guard guard(m_lock);
    // Negative limits become 0, which means no limit. A lower limit trims both stacks at once.
    m_levels = std::max(0, levels);
    if (m_levels > 0 && int(m_undoStack.size()) > m_levels)
        m_undoStack.erase(m_undoStack.begin(), m_undoStack.end() - m_levels);
    if (m_levels > 0 && int(m_redoStack.size()) > m_levels)
        m_redoStack.erase(m_redoStack.begin(), m_redoStack.end() - m_levels);
}

void UndoManager::disableUndoRegistration()
{
    std::lock_guard guard(m_lock);
    ++m_disabled;
}

void UndoManager::enableUndoRegistration()
{
    {
        std::lock_guard guard(m_lock);
        if (m_disabled > 0) {
            --m_disabled;
            return;
        }
    }
    warn(QStringLiteral("enableUndoRegistration without a matching disable"));
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_disabled == 0;
}

bool UndoManager::canUndo() const
{
    std::lock_guard guard(m_lock);
    if (!m_undoStack.empty())
        return true;
    // Actions in an open event group count already, because undo() closes that group into a step
    // before it looks at the stack.
    return m_eventGroupOpen && m_openGroups.size() == 1 && !m_openGroups.front().entries.empty();
}

bool UndoManager::canRedo() const
{
    std::lock_guard guard(m_lock);
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    performStep(true);
}

void UndoManager::redo()
{
    performStep(false);
}

void UndoManager::performStep(bool undoStep)
{
    // The lock guards the stacks only: the actions and the checkpoints run without it, so an
    // action may wait for another thread that registers an undo meanwhile.
    checkpoint();
    Group group;
    bool insideGroup = false;
    {
        std::lock_guard guard(m_lock);
        // Closing the event group here makes the current event's changes the step that undo()
        // takes. For redo() it changes nothing on the redo stack, which those registrations have
        // already cleared.
        if (m_eventGroupOpen && m_openGroups.size() == 1)
            endGroupLocked();
        // Also true when an action calls undo() or redo() itself, since the step under way has its
        // group open; the nested call is refused.
        insideGroup = !m_openGroups.empty();
    }
    if (insideGroup) {
        warn(undoStep ? QStringLiteral("undo refused inside an open undo group")
                      : QStringLiteral("redo refused inside an open undo group"));
        return;
    }
    {
        std::lock_guard guard(m_lock);
        // The lock was released for the warning check, so another thread may have opened a group
        // or begun a step since.
        if (!m_openGroups.empty())
            return;
        std::vector<Group> &from = undoStep ? m_undoStack : m_redoStack;
        if (from.empty() || m_mode != Mode::normal)
            return;
        // The group leaves its stack before its actions run, so what they register or remove does
        // not alter the list being replayed.
        group = std::move(from.back());
        from.pop_back();
        m_mode = undoStep ? Mode::undoing : Mode::redoing;
        // The opposite group starts with the same name, so redoing a step shows the name that
        // undoing it had.
        m_openGroups.push_back(Group {group.name, {}});
    }
    // Entries A, B, C run as C, B, A. If each registers its inverse, the opposite group holds c,
    // b, a, and replaying that backwards restores the first order.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it)
        it->action();
    checkpoint(); // pending changes made by the actions join the opposite step
    std::lock_guard guard(m_lock);
    std::vector<Group> &to = undoStep ? m_redoStack : m_undoStack;
    Group opposite = m_openGroups.empty() ? Group() : std::move(m_openGroups.back());
    m_openGroups.clear();
    m_eventGroupOpen = false;
    m_mode = Mode::normal;
    // Actions that register nothing leave no opposite step, so such an undo cannot be redone.
    if (!opposite.entries.empty()) {
        to.push_back(std::move(opposite));
        if (m_levels > 0 && int(to.size()) > m_levels)
            to.erase(to.begin(), to.end() - m_levels);
    }
}

bool UndoManager::isUndoing() const
{
    std::lock_guard guard(m_lock);
    return m_mode == Mode::undoing;
}

bool UndoManager::isRedoing() const
{
    std::lock_guard guard(m_lock);
    return m_mode == Mode::redoing;
}

void UndoManager::setActionName(const QString &name)
{
    std::lock_guard guard(m_lock);
    // Names the outermost group, as that is the one that becomes the step. During undo or redo it
    // renames the opposite step.
    if (!m_openGroups.empty())
        m_openGroups.front().name = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().name = name;
}

QString UndoManager::undoActionName() const
{
    std::lock_guard guard(m_lock);
    // Same condition as in canUndo(), so the name belongs to the step that undo() would run next.
    if (m_eventGroupOpen && m_openGroups.size() == 1 && !m_openGroups.front().entries.empty())
        return m_openGroups.front().name;
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::redoActionName() const
{
    std::lock_guard guard(m_lock);
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

void UndoManager::removeAllActions()
{
    std::lock_guard guard(m_lock);
    m_undoStack.clear();
    m_redoStack.clear();
    if (m_mode == Mode::normal) {
        m_openGroups.clear();
        m_eventGroupOpen = false;
    } else {
        m_openGroups.resize(1); // the step under way keeps its group, emptied
        m_openGroups.front().entries.clear();
    }
    // Clears the disable count too, so registration is enabled afterwards whatever calls came
    // before.
    m_disabled = 0;
}

void UndoManager::removeAllActions(const void *target)
{
    std::lock_guard guard(m_lock);
    const auto prune = [target](std::vector<Group> &groups, bool dropEmpty) {
        for (Group &group : groups) {
            std::erase_if(group.entries, [target](const Entry &e) { return e.target == target; });
        }
        if (dropEmpty)
            std::erase_if(groups, [](const Group &g) { return g.entries.empty(); });
    };
    prune(m_undoStack, true);
    prune(m_redoStack, true);
    // Open groups stay even when emptied: the nesting count must still match the endUndoGrouping()
    // calls to come, and a step under way needs its group.
    prune(m_openGroups, false);
}

UndoManager::ObserverId UndoManager::addCheckpointObserver(std::function<void()> observer)
{
    std::lock_guard guard(m_lock);
    const ObserverId id = m_nextObserverId++;
    m_checkpointObservers.emplace_back(id, std::move(observer));
    return id;
}

void UndoManager::removeCheckpointObserver(ObserverId id)
{
    std::lock_guard guard(m_lock);
    // A checkpoint already under way works on its own copy and can still call this observer.
    std::erase_if(m_checkpointObservers, [id](const auto &entry) { return entry.first == id; });
}

int UndoManager::undoCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_undoStack.size());
}

int UndoManager::redoCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_redoStack.size());
}

void UndoManager::checkpoint()
{
    // A copy, called without the lock: an observer may add or remove observers, or wait.
    std::vector<std::pair<ObserverId, std::function<void()>>> observers;
    {
        std::lock_guard guard(m_lock);
        observers = m_checkpointObservers;
    }
    for (const auto &entry : observers)
        entry.second();
}

// Called after the lock is released, and only by the registration that opened the event group. The
// queued call runs on the application object's thread once control returns to its event loop.
void UndoManager::scheduleEventEnd()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // without an event loop the group closes at the next undo()
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            // The weak pointer expires with the manager's m_alive, so a call that outlives the
            // manager stops before it uses `this`.
            if (alive.expired())
                return;
            const auto eventGroupOpen = [this] {
                std::lock_guard guard(m_lock);
                return m_eventGroupOpen && m_openGroups.size() == 1 && m_mode == Mode::normal;
            };
            // Skips the checkpoint when the group was closed meanwhile, for instance by undo().
            // The test is repeated under the lock below because observers may change the groups.
            if (!eventGroupOpen())
                return;
            checkpoint();
            std::lock_guard guard(m_lock);
            if (m_eventGroupOpen && m_openGroups.size() == 1 && m_mode == Mode::normal)
                endGroupLocked();
        },
        Qt::QueuedConnection);
}

} // namespace platform
