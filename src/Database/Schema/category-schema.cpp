/*
 * Routes a change of the deleted flag to the shared deletion cascade, with the category's document
 * key and cache kind.
 */
#include "Database/Schema/category-schema.h"

#include "Database/Schema/deletion-cascade.h"
#include "Database/Schema/document-schema.h"

void CategorySchema::setVqIsDeleted(bool deleted)
{
    vqSetDeletedDetachingDocuments(*this, deleted, DocumentSchema::Keys::category,
                                   VqTitleCache::Kind::category);
}
