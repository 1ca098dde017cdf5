/*
 * Turns the text typed for a contact or a category into a change of the document. Both functions
 * refuse a locked document first, then trim the text, and part ways on an empty result: the
 * contact is cleared, the category is kept.
 */
#include "SidebarRight/Props/contact-field-rules.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/document-schema.h"

namespace contactfield {

QString trimmedBlanks(const QString &text)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool applyContactText(DocumentSchema &document, const std::optional<QString> &text)
{
    if (document.vqIsLocked())
        return false;
    // No text and a text of blanks take the same path, since both end as an empty title.
    const QString title = text ? trimmedBlanks(*text) : QString();
    if (title.isEmpty()) {
        document.setContact(std::nullopt);
        return true;
    }
    document.vqAssignContactWithTitle(title);
    return true;
}

bool applyCategoryText(DocumentSchema &document, const QString &text)
{
    if (document.vqIsLocked() || !document.managedObjectContext())
        return false;
    const QString title = trimmedBlanks(text);
    if (title.isEmpty())
        return false;
    // The cast gives access to uid(). The context is saved whether or not it succeeds; only the
    // answer tells the two cases apart.
    const auto category = std::dynamic_pointer_cast<CategorySchema>(
        document.vqAssignByTitleWithEntityName(CategorySchema::entityName, title, std::nullopt));
    if (category)
        document.setCategory(category->uid());
    vqSaveAndHandleError(*document.managedObjectContext());
    return category != nullptr;
}

} // namespace contactfield
