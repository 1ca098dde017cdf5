#pragma once

#include "Lists/document-list-action-host.h"

#include <QString>
#include <QStringList>
#include <optional>

// Which of the document list's menu items are shown, enabled and checked, decided from the
// selection and the library's settings alone, so that the application menu, the context menu
// and the tests ask the same rules. Main thread (the records are read there).
class QKDocumentListMenuRules
{
public:
    using Documents = QKDocumentListActionHost::Documents;

    // What the rules look at.
    struct Input
    {
        std::shared_ptr<QKFolvaraLibrary> library;
        Documents selection;
        // The document of the row the context menu was opened on, in this list.
        std::shared_ptr<DocumentSchema> clicked;
        QString sortField;
        bool sortAscending = false;
        // Whether the list can take a new entry now.
        bool canAdd = false;
    };

    struct ItemState
    {
        bool enabled = false;
        std::optional<bool> checked; // only for the sort items
    };

    // The commands the list answers; every other command is not the list's.
    static const QStringList &commands();
    static ItemState validate(const QString &command, const Input &input);
    // Whether the context menu hides the item; none keeps its hidden state as it is.
    static std::optional<bool> hidden(const QString &command, const Input &input);

    // The merge rule: two or more selected, the clicked one unlocked among them, and another
    // unlocked one with a file; never under revision safety mode 1.
    static bool canMerge(const Input &input);
};
