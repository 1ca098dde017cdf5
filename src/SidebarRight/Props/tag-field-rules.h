#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DocumentSchema;
class TagSchema;

// How the tags field matches what is typed with the tags of a library. Tags are always
// looked up and made in the document's own context, so with two libraries open a document
// never receives a tag of the other one. On the document's context queue (the main thread).
namespace tagfield {

// The titles of the live tags (neither deleted nor archived) of the document's library that
// begin with `prefix`, ignoring case and diacritics, sorted by title.
QStringList completions(const DocumentSchema &document, const QString &prefix);

// The titles shown for tags: empty titles left out, sorted in the user's locale.
QStringList titlesOfTags(const std::vector<std::shared_ptr<TagSchema>> &tags);

// The tags for typed titles, in their order: the first not deleted tag whose title equals the
// title exactly (case and diacritics count, so "travel" beside "Travel" is a new tag), else a
// new tag with that title inserted into the document's context (not saved). Blank titles and
// repeated titles are skipped. Empty without a context.
std::vector<std::shared_ptr<TagSchema>> tagsForTitles(const DocumentSchema &document,
                                                      const QStringList &titles);

} // namespace tagfield
