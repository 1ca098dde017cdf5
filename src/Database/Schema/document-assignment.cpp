// The contact and category of a document: the records it names, their titles, and assigning
// them by a typed title.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/title-cache.h"
#include "Libs/LoggingCommon/logger.h"

namespace {

// The record a document names, on the document's context; nothing for a document that left
// its context.
template<class T>
std::shared_ptr<T> namedRecord(const DocumentSchema &document, const std::optional<QString> &uid)
{
    if (document.isDeleted())
        return nullptr;
    return vqGetRecord<T>(document.managedObjectContext(), uid);
}

// The title through the cache. The cache's lock is not held across the fetch: its generation
// drops a title read while an invalidation ran.
template<class T>
std::optional<QString> cachedTitle(const DocumentSchema &document, VqTitleCache::Kind kind,
                                   const std::optional<QString> &uid)
{
    if (document.isDeleted() || !document.managedObjectContext() || !uid)
        return std::nullopt;
    VqTitleCache &cache = VqTitleCache::shared();
    if (std::optional<QString> title = cache.title(kind, *uid))
        return title;
    const std::uint64_t generation = cache.generation();
    const std::shared_ptr<T> record = vqGetRecord<T>(document.managedObjectContext(), uid);
    const std::optional<QString> title = record ? record->title() : std::nullopt;
    if (title)
        cache.storeTitle(kind, *uid, *title, generation);
    return title;
}

std::shared_ptr<BaseSchema> insertTitled(platform::ManagedObjectContext &moc,
                                         QStringView entityName, const QString &title,
                                         const std::optional<QString> &uid)
{
    try {
        return vqInsertRecordObject(moc, entityName, uid, title);
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("Could not make a ") + entityName.toString()
                      + QStringLiteral(" \"") + title + QStringLiteral("\": ")
                      + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

std::shared_ptr<ContactSchema> DocumentSchema::vqContact() const
{
    return namedRecord<ContactSchema>(*this, contact());
}

std::shared_ptr<CategorySchema> DocumentSchema::vqCategory() const
{
    return namedRecord<CategorySchema>(*this, category());
}

std::optional<QString> DocumentSchema::vqContactTitle() const
{
    return cachedTitle<ContactSchema>(*this, VqTitleCache::Kind::contact, contact());
}

std::optional<QString> DocumentSchema::vqCategoryTitle() const
{
    return cachedTitle<CategorySchema>(*this, VqTitleCache::Kind::category, category());
}

std::shared_ptr<BaseSchema>
DocumentSchema::vqAssignByTitleWithEntityName(QStringView entityName, const QString &title,
                                              const std::optional<QString> &uid)
{
    const QString text = title.simplified();
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (text.isEmpty() || !moc)
        return nullptr;
    if (auto existing
        = vqGetRecordObject(moc, entityName,
                            platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND %K ==[cd] %@",
                                                            {QStringLiteral("title"), text})))
        return existing;

    const std::shared_ptr<platform::ManagedObjectContext> parent = moc->parentContext();
    if (!parent)
        return moc->performAndWaitResult([&] { return insertTitled(*moc, entityName, text, uid); });

    // Made and saved in the parent, so that every sibling context (other panels, imports)
    // finds the new record at once; then taken into this context by its id.
    const std::optional<platform::ManagedObjectID> id = parent->performAndWaitResult(
        [&]() -> std::optional<platform::ManagedObjectID> {
            const std::shared_ptr<BaseSchema> record = insertTitled(*parent, entityName, text, uid);
            if (!record)
                return std::nullopt;
            if (parent->isSaving()) {
                // Reached while the parent's own save serves other work, which it may not
                // save into: the record stays in the parent and is saved right after.
                parent->perform([weak = std::weak_ptr(parent)] {
                    if (const std::shared_ptr<platform::ManagedObjectContext> context = weak.lock())
                        vqSaveAndHandleError(*context);
                });
                return record->objectID();
            }
            if (!vqSaveAndHandleError(*parent)) {
                // Not left behind for a later save to store: nothing refers to it.
                parent->deleteObject(record);
                return std::nullopt;
            }
            return record->objectID();
        });
    if (!id)
        return nullptr;
    return moc->performAndWaitResult([&]() -> std::shared_ptr<BaseSchema> {
        try {
            // A parent's save under way may have stored the record since, which made its id
            // permanent.
            platform::ManagedObjectPtr object = moc->objectWithID(*id);
            if (!object && id->isTemporaryID())
                object = moc->objectWithID(id->permanent());
            if (!object)
                return std::dynamic_pointer_cast<BaseSchema>(moc->existingObject(*id));
            return std::dynamic_pointer_cast<BaseSchema>(object);
        } catch (const std::exception &error) {
            vqLog().error(QStringLiteral("Error fetching existing object: ")
                          + QString::fromUtf8(error.what()));
            return nullptr;
        }
    });
}

void DocumentSchema::vqAssignContactWithTitle(const QString &title)
{
    const auto record
        = vqAssignByTitleWithEntityName(ContactSchema::entityName, title, std::nullopt);
    if (const std::optional<QString> uid = record ? record->uid() : std::nullopt)
        vqApplyContact(uid, true, false);
}

void DocumentSchema::vqAssignCategory(const QString &title)
{
    const auto record
        = vqAssignByTitleWithEntityName(CategorySchema::entityName, title, std::nullopt);
    if (const std::optional<QString> uid = record ? record->uid() : std::nullopt)
        vqPropagateCategoryToContactDocuments(uid);
}
