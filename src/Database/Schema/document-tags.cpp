// The tags of documents, kept as a set of uids in tagsJson.
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-set.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"

#include <QSet>
#include <algorithm>

// The uids come straight from the JSON text without a fetch, so uids whose tag has been deleted
// are still in the list.
QStringList DocumentSchema::vqTagsUIDList() const
{
    return tagUids(tagsJson());
}

QMap<QString, bool> DocumentSchema::decodedTagsJson() const
{
    return tagsDictionary(tagsJson());
}

// Resolves the stored uids to tag records with one fetch in the document's own context. The result
// has the order of the fetch, not of the uids, and leaves out uids for which no undeleted tag is
// found.
std::vector<std::shared_ptr<TagSchema>> DocumentSchema::vqTags() const
{
    const std::optional<QString> json = tagsJson();
    // Leaving before the context is looked at keeps an untagged document without a context from
    // logging a warning.
    if (!json)
        return {};
    const QStringList uids = tagUids(json);
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc) {
        vqLog().warning(QStringLiteral("#tags no moc found for ") + *json);
        return {};
    }
    if (uids.isEmpty())
        return {};
    std::vector<std::shared_ptr<TagSchema>> tags;
    QSet<QString> found;
    for (const platform::ManagedObjectPtr &record : vqFetch(
             *moc, TagSchema::entityName.toString(), vqPredicateNotDeleted(u"uid IN %@", {uids}))) {
        if (auto tag = std::dynamic_pointer_cast<TagSchema>(record)) {
            found.insert(tag->uid().value_or(QString()));
            tags.push_back(std::move(tag));
        }
    }
    // Fewer tags than uids means that some references lead nowhere; only then are the found uids
    // compared with the stored ones to name them in the log.
    if (tags.size() < size_t(uids.size())) {
        QStringList missing;
        for (const QString &uid : uids) {
            if (!found.contains(uid))
                missing.append(uid);
        }
        vqLog().user(QStringLiteral("Missing tags for UIDs ") + missing.join(QStringLiteral(", "))
                     + QStringLiteral(" in document ") + uid().value_or(QStringLiteral("?"))
                     + QStringLiteral(". This is not critical and can happen if tags were "
                                      "deleted, but are still referenced."));
    }
    return tags;
}

// Replaces the whole tag set: the JSON is built from nullopt instead of the current text, so uids
// not in the list are dropped. Repeats collapse, so b, a, b is written as one a and one b. The
// leading :: is needed because the member tagsJson() hides the free function here.
void DocumentSchema::writeTagUids(const QStringList &uids)
{
    QMap<QString, bool> tags;
    setTagUids(vqUniqued(uids), true, tags);
    setTagsJson(::tagsJson(std::nullopt, tags.keys(), true));
}

void DocumentSchema::setVqTags(const std::vector<std::shared_ptr<TagSchema>> &tags)
{
    QStringList uids;
    for (const auto &tag : tags) {
        // Null entries and tags without a uid are skipped, as they have nothing that could be
        // stored.
        if (tag && tag->uid())
            uids.append(*tag->uid());
    }
    writeTagUids(uids);
}

QString DocumentSchema::vqTagsAsCommaSeparatedString() const
{
    QStringList titles;
    for (const auto &tag : vqTags()) {
        if (const std::optional<QString> title = tag->title())
            titles.append(*title);
    }
    // The comparison goes by character code and not by locale, so "Zoo" comes before "apple".
    std::sort(titles.begin(), titles.end());
    return titles.join(QStringLiteral(", "));
}

// Titles for which no uid comes back are dropped, so positions in the result need not match those
// in the input.
QStringList DocumentSchema::tagUidsForTitles(const QStringList &titles)
{
    QStringList uids;
    for (const QString &title : titles) {
        if (const std::optional<QString> uid
            = vqGetOrCreateTagUID(managedObjectContext(), title, true))
            uids.append(*uid);
    }
    return uids;
}

void DocumentSchema::vqSetTags(const QStringList &titles)
{
    writeTagUids(tagUidsForTitles(titles));
}

void DocumentSchema::vqAddTags(const QStringList &titles)
{
    // writeTagUids() removes repeats, so a title the document already carries stays a single
    // entry.
    writeTagUids(vqTagsUIDList() + tagUidsForTitles(titles));
}

// Starts from the current text, unlike writeTagUids(), which starts from nothing.
void DocumentSchema::vqAddTagUID(const QString &uid, bool set)
{
    setTagsJson(::tagsJson(tagsJson(), {uid}, set));
}
