#include "Cocoa/qk-undo-manager.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/localized-strings.h"

QString QKUndoManager::longGroupName()
{
    return platform::LocalizedStrings::main()
        .find(QStringLiteral("Import"))
        .value_or(QStringLiteral("Import"));
}

void QKUndoManager::registerMarker(const QString &marker)
{
    registerUndo(this, [this, marker] { longGroupMarker(marker); });
}

void QKUndoManager::longGroupMarker(const QString &marker)
{
    const bool inside = !m_undoInsideLongGroup;
    m_undoInsideLongGroup = inside;
    vqLog().debug(QStringLiteral("Undo: Long Marker = %1 | %2")
                      .arg(marker, inside ? QStringLiteral("1") : QStringLiteral("0")));
    // Registered during an undo it lands on the redo stack, and the other way round.
    registerMarker(marker);
}

void QKUndoManager::beginLongGroup()
{
    switchLongGroup(true);
}

void QKUndoManager::endLongGroup()
{
    switchLongGroup(false);
}

void QKUndoManager::switchLongGroup(bool open)
{
    {
        // Only the flag is decided under the lock: the grouping calls below run the
        // context's checkpoint, a store call.
        std::lock_guard guard(m_longLock);
        if (m_groupActive == open)
            return;
        m_groupActive = open;
    }
    vqLog().debug(open ? QStringLiteral("Undo: Begin Long Group")
                       : QStringLiteral("Undo: End Long Group"));
    // The markers are steps of their own: an edit made in the same event stays outside.
    endEventGroup();
    beginUndoGrouping();
    setActionName(longGroupName());
    registerMarker(open ? QStringLiteral("begin") : QStringLiteral("end"));
    endUndoGrouping();
}

bool QKUndoManager::isLongGroupOpen() const
{
    std::lock_guard guard(m_longLock);
    return m_groupActive;
}

bool QKUndoManager::canUndo() const
{
    return UndoManager::canUndo() && explicitGroupingLevel() == 0 && !isLongGroupOpen();
}

bool QKUndoManager::canRedo() const
{
    return UndoManager::canRedo() && explicitGroupingLevel() == 0 && !isLongGroupOpen();
}

void QKUndoManager::undo()
{
    undoWithFlag(true);
}

void QKUndoManager::redo()
{
    undoWithFlag(false);
}

void QKUndoManager::undoWithFlag(bool undo)
{
    // The lock guards the long group's state only; the undo actions touch records and run
    // without it, so that an import thread opening a group meanwhile never waits on them.
    endLongGroup();
    int steps = 0;
    do {
        ++steps;
        if (undo)
            UndoManager::undo();
        else
            UndoManager::redo();
        if (!m_undoInsideLongGroup)
            break;
        // A marker dropped by the level limit leaves the flag set: stop when nothing is left.
    } while (undo ? undoCount() > 0 : redoCount() > 0);
    vqLog().debug(QStringLiteral("Undo: %1, %2 times")
                      .arg(undo ? QStringLiteral("undo") : QStringLiteral("redo"))
                      .arg(steps));
    m_undoInsideLongGroup = false;
}

void QKUndoManager::removeAllActions()
{
    {
        std::lock_guard guard(m_longLock);
        m_groupActive = false;
    }
    m_undoInsideLongGroup = false;
    vqLog().debug(QStringLiteral("Undo: removeAllActions"));
    UndoManager::removeAllActions();
}
