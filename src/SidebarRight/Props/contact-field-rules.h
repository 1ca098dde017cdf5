#pragma once

#include <QString>
#include <optional>

class DocumentSchema;

// What typing a contact or category title does to a document, without the combo boxes. A
// title matches a live record ignoring case and diacritics ("müller" finds "Müller"); an
// unknown title makes the record. Locked documents are never changed. Main thread.
namespace contactfield {

// Blanks and tabs removed at both ends; line breaks stay.
QString trimmedBlanks(const QString &text);

// Assigns the contact titled `text` (made with its defaults when new) and applies the
// contact's defaults; an empty text or none clears the contact. Answers whether it changed
// anything.
bool applyContactText(DocumentSchema &document, const std::optional<QString> &text);

// Assigns the category titled `text` (made when new) and saves the document's context; an
// empty text keeps the category.
bool applyCategoryText(DocumentSchema &document, const QString &text);

} // namespace contactfield
