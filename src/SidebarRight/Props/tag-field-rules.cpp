/*
 * Translates between tag titles and tag records in the context of the given document. Completions
 * and lookups are fetches in that context, and both functions that return titles pass them through
 * one locale-aware sort. Looking up typed titles keeps their order instead and inserts a record
 * for a title without match; nothing here saves the context, so that is left to the caller.
 */
#include "SidebarRight/Props/tag-field-rules.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-context.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace tagfield {

namespace {

// The stable sort leaves titles the collator holds equal in the order they came in.
void sortInLocale(QStringList &titles)
{
    // The user's locale orders letters and their cases ("apples", "Äpfel", "travel", "Travel").
    const QCollator collator;
    std::stable_sort(titles.begin(), titles.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

} // namespace

QStringList completions(const DocumentSchema &document, const QString &prefix)
{
    platform::ManagedObjectContext *moc = document.managedObjectContext();
    if (!moc)
        return {};
    QStringList titles;
    // Archived tags are left out of the suggestions only: tagsForTitles() does not ask for the
    // flag and still finds them by their exact title.
    const auto records = vqFetch(
        *moc, TagSchema::entityName.toString(),
        platform::Predicate::fromFormat(
            u"(deleted_ <> TRUE AND archived <> TRUE) AND title BEGINSWITH[cd] %@", {prefix}));
    for (const platform::ManagedObjectPtr &record : records) {
        if (const auto tag = std::dynamic_pointer_cast<TagSchema>(record)) {
            const std::optional<QString> title = tag->title();
            if (title && !title->isEmpty())
                titles.append(*title);
        }
    }
    sortInLocale(titles);
    return titles;
}

QStringList titlesOfTags(const std::vector<std::shared_ptr<TagSchema>> &tags)
{
    QStringList titles;
    for (const std::shared_ptr<TagSchema> &tag : tags) {
        // Null entries are passed over, so a caller may hand in a list with gaps.
        if (!tag)
            continue;
        const std::optional<QString> title = tag->title();
        if (title && !title->isEmpty())
            titles.append(*title);
    }
    sortInLocale(titles);
    return titles;
}

std::vector<std::shared_ptr<TagSchema>> tagsForTitles(const DocumentSchema &document,
                                                      const QStringList &titles)
{
    std::vector<std::shared_ptr<TagSchema>> tags;
    platform::ManagedObjectContext *moc = document.managedObjectContext();
    if (!moc)
        return tags;
    // Holds the trimmed titles already handled in this call. "travel" and " travel " count as one,
    // while "Travel" is a title of its own because the set compares exactly.
    QSet<QString> seen;
    for (const QString &typed : titles) {
        const QString title = typed.trimmed();
        if (title.isEmpty() || seen.contains(title))
            continue;
        seen.insert(title);
        // One match is enough, so a title shared by several tags still yields a single tag.
        const auto found = vqFetch(
            *moc, TagSchema::entityName.toString(), [&title](platform::FetchRequest &request) {
                request.setPredicate(
                    platform::Predicate::fromFormat(u"(deleted_ <> TRUE) AND title = %@", {title}));
                request.setFetchLimit(1);
            });
        std::shared_ptr<TagSchema> tag
            = found.empty() ? nullptr : std::dynamic_pointer_cast<TagSchema>(found.front());
        // Also reached when the only tag with this title is deleted, since the predicate leaves it
        // out; a new record is made then.
        if (!tag) {
            try {
                tag = vqInsertRecord<TagSchema>(*moc, std::nullopt, title);
            } catch (const std::exception &error) {
                // A failed insert costs only this title. The loop goes on, so the result can be
                // shorter than the list of titles.
                vqLog().warning(QStringLiteral("Error fetching tags: ")
                                + QString::fromUtf8(error.what()));
                continue;
            }
        }
        if (tag)
            tags.push_back(std::move(tag));
    }
    return tags;
}

} // namespace tagfield
