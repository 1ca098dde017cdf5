/*
 * Turns fetching, counting and saving on a database context into calls whose database errors end
 * as a log line and an empty or false answer. The fetch, count and save functions hand their work
 * to performAndWait, and the lambda there writes its result into a local variable of the waiting
 * caller. The fetch variants differ only in how the request is made and meet in fetchRecords. Both
 * save functions ask storeUnavailableReason first and end in saveIfChanged, which looks at the
 * stores once more right before saving.
 */
#include "Database/CoreData/context-helpers.h"

#include "Database/CoreData/core-data-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-context.h"
#include "Platform/Store/persistent-store-coordinator.h"

namespace {

using platform::FetchRequest;
using platform::ManagedObjectContext;
using platform::ManagedObjectPtr;

// Records only: any other result type answers an empty list.
std::vector<ManagedObjectPtr> fetchRecords(ManagedObjectContext &moc, const FetchRequest &request,
                                           const QString &failureText)
{
    // Filled by reference from the lambda, which works because performAndWait returns only after
    // the lambda has run. An error or another result type leaves it empty.
    std::vector<ManagedObjectPtr> records;
    moc.performAndWait([&] {
        try {
            platform::FetchResult result = moc.execute(request);
            if (result.type == FetchRequest::ResultType::managedObject)
                records = std::move(result.objects);
        } catch (const std::exception &e) {
            vqLog().warning(failureText + vqErrorLocalizedDescription(e));
        }
    });
    return records;
}

// A weaker test than vqHasUsableStore: a single store with an empty URL is unusable there but
// counts as present here.
bool storesRemoved(const ManagedObjectContext &moc)
{
    const auto coordinator = moc.persistentStoreCoordinator();
    return !coordinator || coordinator->persistentStores().empty();
}

// Steps 2 to 4 of both save helpers, on the context's queue.
bool saveIfChanged(ManagedObjectContext &moc, const QString &failureText)
{
    // Tested before the stores, so a context without changes answers true even when its stores
    // have just gone.
    if (!moc.hasChanges())
        return true;
    if (storesRemoved(moc)) {
        vqLog().warning(
            QStringLiteral("CoreData: Stores removed between check and save - aborting"));
        return false;
    }
    try {
        moc.save();
        return true;
    } catch (const std::exception &e) {
        vqLog().warning(failureText + vqErrorFullDescription(e));
        return false;
    }
}

// The failure text when the context reaches no coordinator (its own or its parents') or no
// usable store; nothing when a save can reach a store.
std::optional<QString> storeUnavailableReason(const ManagedObjectContext &moc)
{
    const auto coordinator = moc.persistentStoreCoordinator();
    if (!coordinator)
        return QStringLiteral("CoreData: Cannot save - no persistent store coordinator");
    if (!vqHasUsableStore(*coordinator))
        return QStringLiteral(
            "CoreData: Cannot save - persistent store coordinator has no valid stores");
    return std::nullopt;
}

} // namespace

// One store with a URL is enough: of two stores where only the second has one, the loop answers
// true at the second. An empty list falls through to false.
bool vqHasUsableStore(const platform::PersistentStoreCoordinator &coordinator)
{
    for (const auto &store : coordinator.persistentStores()) {
        if (!store->url().isEmpty())
            return true;
    }
    return false;
}

std::vector<ManagedObjectPtr> vqFetch(ManagedObjectContext &moc, const QString &entityName,
                                      const std::function<void(FetchRequest &)> &setupBlock)
{
    FetchRequest request(entityName);
    // Calling an empty std::function throws, so without a block the request stays unfiltered.
    if (setupBlock)
        setupBlock(request);
    return fetchRecords(moc, request, QStringLiteral("CoreData Error during fetch(setupBlock): "));
}

std::vector<ManagedObjectPtr> vqFetch(ManagedObjectContext &moc, const QString &entityName,
                                      const std::optional<platform::Predicate> &predicate)
{
    FetchRequest request(entityName);
    request.setPredicate(predicate);
    return fetchRecords(moc, request, QStringLiteral("CoreData Error during vqFetch(predicate): "));
}

std::vector<ManagedObjectPtr> vqFetchRequest(ManagedObjectContext &moc, const FetchRequest &request)
{
    return fetchRecords(moc, request, QStringLiteral("CoreData Error during vqFetchRequest: "));
}

std::int64_t vqCount(ManagedObjectContext &moc, const QString &entityName,
                     const std::optional<platform::Predicate> &predicate)
{
    FetchRequest request(entityName);
    request.setPredicate(predicate);
    // With 3 records of the entity itself and 2 of a sub-entity, this counts 3 where vqFetch lists
    // 5.
    request.setIncludesSubentities(false);
    // Stays 0 when the count throws, so only the log tells a failure from an entity without
    // matches.
    std::int64_t count = 0;
    moc.performAndWait([&] {
        try {
            count = moc.count(request);
        } catch (const std::exception &e) {
            vqLog().warning(QStringLiteral("CoreData Error during vqCount: ")
                            + vqErrorLocalizedDescription(e));
        }
    });
    return count;
}

bool vqSaveAndHandleError(ManagedObjectContext &moc)
{
    bool saved = false;
    moc.performAndWait([&] {
        if (const std::optional<QString> reason = storeUnavailableReason(moc)) {
            vqLog().warning(*reason);
            // Leaves the lambda only; `saved` is still false and becomes the answer.
            return;
        }
        saved = saveIfChanged(moc, QStringLiteral("CoreData: Failed to vqSaveAndHandleError: "));
    });
    return saved;
}

bool vqPerformAndWaitAndSave(ManagedObjectContext &moc, const std::function<void()> &block)
{
    const QString failureText = QStringLiteral("CoreData: Failed to vqPerformAndWaitAndSave: ");
    bool saved = false;
    moc.performAndWait([&] {
        // Checked before the block runs, so that it makes no changes that could not be saved
        // afterwards.
        if (const std::optional<QString> reason = storeUnavailableReason(moc)) {
            vqLog().warning(*reason);
            return;
        }
        // The block has its own try so that an error skips saveIfChanged. Nothing is rolled back
        // here: changes made before the throw stay pending in the context.
        try {
            block();
        } catch (const std::exception &e) {
            vqLog().warning(failureText + vqErrorFullDescription(e));
            return;
        }
        saved = saveIfChanged(moc, failureText);
    });
    return saved;
}
