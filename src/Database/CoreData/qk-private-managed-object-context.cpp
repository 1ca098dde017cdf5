#include "Database/CoreData/qk-private-managed-object-context.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/core-data-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/deferred-save-writes.h"
#include "Platform/Store/persistent-store-coordinator.h"

std::shared_ptr<QKPrivateManagedObjectContext>
QKPrivateManagedObjectContext::create(ConcurrencyType type)
{
    return std::shared_ptr<QKPrivateManagedObjectContext>(new QKPrivateManagedObjectContext(type));
}

void QKPrivateManagedObjectContext::vqDisconnectFromParent()
{
    performAndWait([this] { reset(); });
}

bool QKPrivateManagedObjectContext::vqSaveToParent()
{
    return saveToParent(true);
}

bool QKPrivateManagedObjectContext::vqSaveToParentLeavingFiles()
{
    return saveToParent(false);
}

bool QKPrivateManagedObjectContext::saveToParent(bool waitForFiles)
{
    bool childSaved = false;
    performAndWait([&] {
        const auto parent = parentContext();
        const auto coordinator = parent ? parent->persistentStoreCoordinator() : nullptr;
        if (!coordinator) {
            vqLog().warning(QStringLiteral("CoreData: Cannot save - parent context or persistent "
                                           "store coordinator not available"));
            return;
        }
        if (!vqHasUsableStore(*coordinator)) {
            vqLog().warning(QStringLiteral(
                "CoreData: Cannot save - persistent store coordinator has no valid stores"));
            return;
        }
        if (!hasChanges()) {
            childSaved = true;
            return;
        }
        if (coordinator->persistentStores().empty()) {
            vqLog().warning(
                QStringLiteral("CoreData: Stores removed between check and save - aborting"));
            return;
        }
        try {
            save();
            childSaved = true;
        } catch (const std::exception &e) {
            vqLog().warning(QStringLiteral("CoreData: Failed to save private context: ")
                            + vqErrorFullDescription(e));
        }
    });

    // The parent is saved whatever the child's step did: it may hold changes of its own.
    const auto parent = parentContext();
    if (!parent)
        return false;
    bool parentSaved = false;
    // The files written after the parent's save (its transaction) are waited for here, not on
    // the parent's queue, which serves the other saves meanwhile; the save is reported only
    // once they are on disk, also when another save took these changes along.
    std::vector<platform::DeferredSaveWrites::Wait> waits;
    parent->performAndWait([&] {
        const platform::DeferredSaveWrites deferral;
        const auto coordinator = parent->persistentStoreCoordinator();
        if (!coordinator || coordinator->persistentStores().empty()) {
            vqLog().warning(QStringLiteral(
                "CoreData: Cannot save parent - persistent store coordinator not available"));
            return;
        }
        if (!parent->hasChanges()) {
            parentSaved = true;
        } else if (parent->isSaving()) {
            // Reached while the parent's own save serves other work: that save has taken its
            // changes already, so these are left for the caller's next try.
            vqLog().debug(QStringLiteral("CoreData: parent context is saving; saved later"));
            return;
        } else {
            try {
                parent->save();
                parentSaved = true;
            } catch (const std::exception &e) {
                vqLog().warning(QStringLiteral("CoreData: Failed to save parent context: ")
                                + vqErrorFullDescription(e));
            }
        }
        if (parentSaved && waitForFiles)
            waits = platform::DeferredSaveWrites::waitsFor(parent.get());
    });
    for (const platform::DeferredSaveWrites::Wait &wait : waits)
        wait();
    return childSaved && parentSaved;
}

std::shared_ptr<QKPrivateManagedObjectContext>
vqCreatePrivateContext(const std::shared_ptr<platform::ManagedObjectContext> &mainContext)
{
    auto context = QKPrivateManagedObjectContext::create(
        platform::ManagedObjectContext::ConcurrencyType::privateQueue);
    context->setParentContext(mainContext);
    context->setUndoManager(nullptr);
    context->setMergePolicy(platform::MergePolicy::mergeByPropertyObjectTrump);
    return context;
}
