#pragma once

#include <QString>
#include <optional>

// The fields the document list sorts by, one key each, shared by the sort commands, the
// comparison and the sort menu's check marks. The contact and the category sort by their
// records' titles ("vqContact.title", "vqCategory.title"); the older stored keys
// "vqContactTitle" and "vqCategoryTitle" read as those.
namespace QKDocumentSortFields {

inline const QString date = QStringLiteral("date");

// The field a sort command sets ("doSortByGross:" → "gross"); none for any other command.
std::optional<QString> fieldForCommand(const QString &command);
// The command that sets `field`, for the check marks; none for a field of no command.
std::optional<QString> commandForField(const QString &field);
// A stored field in its one key; an empty one reads as "date".
QString normalized(const QString &field);
// Whether the field's texts are compared in the user's language.
bool comparesLocalized(const QString &field);

// The direction commands.
inline const QString ascendingCommand = QStringLiteral("doSortAscending:");
inline const QString descendingCommand = QStringLiteral("doSortDescending:");

} // namespace QKDocumentSortFields
