/*
 * Fetches records by entity name for the typed template in the header, which casts each object to
 * its record class. The request is built and run on the context's queue, and an error there is
 * logged and ends as an empty list.
 */
#include "Database/CoreData/fetch-records.h"

#include "Database/CoreData/core-data-error.h"
#include "Database/CoreData/try-catching-throwing.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"

std::vector<platform::ManagedObjectPtr>
vqFetchRecordObjects(platform::ManagedObjectContext &moc, QStringView entityName,
                     const std::optional<platform::Predicate> &predicate,
                     const std::optional<platform::SortDescriptor> &sortDescriptor)
{
    // Answers before any request is made, so a context without a coordinator leaves no error line.
    if (!moc.persistentStoreCoordinator())
        return {};
    std::vector<platform::ManagedObjectPtr> records;
    moc.performAndWait([&] {
        platform::FetchRequest request(entityName.toString());
        request.setPredicate(predicate);
        // Without a descriptor the request carries no sort order, so callers must not rely on one.
        if (sortDescriptor)
            request.setSortDescriptors({*sortDescriptor});
        try {
            records = vqTryCatchingThrowing([&] { return moc.fetch(request); });
        } catch (const std::exception &e) {
            vqLog().error(QStringLiteral("Failed to fetch records with predicate: ")
                          + (predicate ? predicate->predicateFormat() : QStringLiteral("nil"))
                          + QStringLiteral(", error: ") + vqErrorFullDescription(e));
        }
    });
    return records;
}
