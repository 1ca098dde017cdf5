/*
 * Reads one value from a singleton record, with one template serving both the settings record and
 * the local one.
 */
#include "Database/Schema/settings-value.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Platform/Store/persistent-store-coordinator.h"

namespace {

template<class Record>
QVariant singletonValue(platform::ManagedObjectContext &moc, QStringView keyPath)
{
    // Checked before vqSingleton, which would otherwise try to insert and save a missing record.
    const auto coordinator = moc.persistentStoreCoordinator();
    if (!coordinator || !vqHasUsableStore(*coordinator))
        return {};
    QVariant value;
    // The record is found and read in one block on the context's queue.
    // SettingsSchema::vqSingleton waits on the same queue again, so performAndWait has to allow
    // nesting.
    moc.performAndWait([&] {
        if (const auto record = Record::vqSingleton(moc))
            value = record->valueForKeyPath(keyPath);
    });
    return value;
}

} // namespace

QVariant vqSettingsValue(platform::ManagedObjectContext &moc, QStringView keyPath)
{
    return singletonValue<SettingsSchema>(moc, keyPath);
}

QVariant vqLocalSettingsValue(platform::ManagedObjectContext &moc, QStringView keyPath)
{
    return singletonValue<LocalSchema>(moc, keyPath);
}
