/*
 * Routes a change of the deleted flag to the shared deletion cascade, with the contact's document
 * key and cache kind.
 */
#include "Database/Schema/contact-schema.h"

#include "Database/Schema/deletion-cascade.h"
#include "Database/Schema/document-schema.h"

void ContactSchema::setVqIsDeleted(bool deleted)
{
    vqSetDeletedDetachingDocuments(*this, deleted, DocumentSchema::Keys::contact,
                                   VqTitleCache::Kind::contact);
}
