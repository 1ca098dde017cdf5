#pragma once

#include "Generated/Schema/tag-schema-generated.h"

#include <QStringList>
#include <optional>

// A tag; documents and contacts list tag uids in `tagsJson`.
// The typed accessors of its stored attributes are generated from the model description;
// the behaviour of the record kind is written here.
class TagSchema : public TagSchemaGenerated
{
public:
    // A title as a tag name: runs of blanks and separators become one "-", none at either end,
    // lower case ("#Tax 2024" → "tax-2024").
    static QString vqNormalizedTitle(const QString &title);

    // The record JSON form (record-json-kinds.cpp).
    std::optional<QVariantMap> toJsonRecord() const override;
};

namespace platform {
class ManagedObjectContext;
}

// The uid of the live tag with this title (ignoring case and accents), made and saved when
// `create` is set and none exists; nothing (with a warning) without context, title or workspace.
// Runs on the queue of the root of `moc`'s parent chain, where the tag is looked up, made and
// saved; any thread.
// A cached uid whose tag was deleted meanwhile is dropped and looked up again.
std::optional<QString> vqGetOrCreateTagUID(platform::ManagedObjectContext *moc,
                                           const QString &title, bool create);

// The texts without repetitions, each at its first position.
QStringList vqUniqued(const QStringList &texts);
