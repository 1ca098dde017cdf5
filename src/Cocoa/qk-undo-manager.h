#pragma once

#include "Platform/Foundation/undo-manager.h"

// The undo manager of every library's main context, made with its plain constructor by the
// database stack; its own grouping of long runs of work builds on this class.
class QKUndoManager : public platform::UndoManager
{
public:
    QKUndoManager() = default;
};
