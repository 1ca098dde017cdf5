/*
 * Sets a record's deletion flags, then drops its cached title, then clears the references of
 * documents, each step needing more of the record (a uid, a context) than the one before.
 */
#include "Database/Schema/deletion-cascade.h"

#include "Database/CoreData/fetch-records.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"

void vqSetDeletedDetachingDocuments(BaseSchema &record, bool deleted, QStringView documentKey,
                                    VqTitleCache::Kind titleKind)
{
    // Read before the flags change, as the turn to deleted can't be told afterwards.
    const bool wasDeleted = record.vqIsDeleted();
    record.setArchived(deleted);
    record.setDeleted_(deleted);

    const std::optional<QString> uid = record.uid();
    if (!uid)
        return;
    // The cache lock is released before the fetch below.
    VqTitleCache::shared().invalidate(titleKind, uid);

    platform::ManagedObjectContext *moc = record.managedObjectContext();
    if (!moc || wasDeleted || !deleted)
        return;
    // The key becomes part of the format, as in "contact = %@", so it must be a plain attribute
    // name.
    const QString format = documentKey.toString() + QStringLiteral(" = %@");
    for (const std::shared_ptr<DocumentSchema> &document :
         vqFetchRecords<DocumentSchema>(*moc, platform::Predicate::fromFormat(format, {*uid})))
        document->setValue(documentKey, QVariant());
}
