#pragma once

#include "Database/Schema/title-cache.h"

#include <QStringView>

class BaseSchema;

// Deleting a contact or a category: the flags are set, its cached title goes, and when the
// record turns deleted (not when it already was, nor when it is restored) every document that
// names it by uid in `documentKey` ("contact", "category") is detached from it, archived and
// deleted documents included. Restoring never touches the documents: they cannot be told from
// ones the user detached on purpose. Nothing is saved; on the record's context queue.
void vqSetDeletedDetachingDocuments(BaseSchema &record, bool deleted, QStringView documentKey,
                                    VqTitleCache::Kind titleKind);
