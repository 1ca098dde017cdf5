#pragma once

#include "Generated/Schema/document-schema-generated.h"

#include <QString>
#include <optional>

// One document of the library: a receipt, an invoice or another business document.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class DocumentSchema : public DocumentSchemaGenerated
{
public:
    // Forget cached contact or category titles (title-cache.h), so that the next lookup
    // reads the record again: one uid (nothing given: no effect), or all of both kinds.
    static void invalidateContactTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateCategoryTitleCacheWithUid(const std::optional<QString> &uid);
    static void invalidateAllTitleCaches();
};
