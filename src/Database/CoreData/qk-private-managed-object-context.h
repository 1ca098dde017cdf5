#pragma once

#include "Platform/Store/managed-object-context.h"

#include <memory>

// The context of one piece of background work on a library's records (sync, import, page edits,
// copies): a private-queue child of the library's main context, dropped when the work is done.
// Adds operations only, no state.
class QKPrivateManagedObjectContext : public platform::ManagedObjectContext
{
public:
    static std::shared_ptr<QKPrivateManagedObjectContext> create(ConcurrencyType type);
    // Virtual, as the operations below are: a subclass is deleted as itself.
    virtual ~QKPrivateManagedObjectContext() = default;

    // Forgets every record object the context holds (reset, on its queue).
    virtual void vqDisconnectFromParent();

    // Saves the context into its parent and then the parent into the store, each on its own
    // queue, waiting (for the main context: for the main thread). The parent is saved whatever
    // happened to the child's save, so its own pending changes reach the store too. Every
    // failure is logged as a warning. True when both steps succeeded (a step with nothing to
    // save succeeds); false when the parent or a usable store is missing or a save failed.
    // Any thread: the waits are hand-overs (Libs/Extensions/main-thread.h).
    virtual bool vqSaveToParent();
    // As vqSaveToParent(), but answers once the records are in the store, without waiting for
    // the files that the parent's save writes afterwards: for a save that its caller follows
    // with another, whose wait covers these files too (they are written in order).
    bool vqSaveToParentLeavingFiles();

protected:
    explicit QKPrivateManagedObjectContext(ConcurrencyType type) : ManagedObjectContext(type) { }

private:
    bool saveToParent(bool waitForFiles);
};

// A new private context for background work with `mainContext` as parent, no undo manager, and
// the merge policy under which the work's changed attributes win over the parent's.
std::shared_ptr<QKPrivateManagedObjectContext>
vqCreatePrivateContext(const std::shared_ptr<platform::ManagedObjectContext> &mainContext);
