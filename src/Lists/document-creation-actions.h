#pragma once

#include "Lists/document-list-action-host.h"

#include <QString>
#include <memory>
#include <optional>

class QKTreeObject;

// New documents from the list: an empty entry that carries what the list's node stands for,
// and duplicates of the selected documents with files of their own. Both save the library's
// main context once and ask the list to select the new document. Main thread.
class QKDocumentCreationActions
{
public:
    // A new document dated now in the node: a category, contact or tag node gives it its
    // category, contact (with that contact's usual category) or tag. The new uid, or none
    // without a ready library.
    static std::optional<QString> newEntry(QKDocumentListActionHost &host,
                                           const std::shared_ptr<QKTreeObject> &node);
    // One unconfirmed copy of each selected document, in order, through the document JSON
    // form: new uid, new asset files with the same bytes, reference, dates, amounts and
    // assignments kept. The last copy's uid (the one selected), or none.
    static std::optional<QString> duplicate(QKDocumentListActionHost &host);
};
