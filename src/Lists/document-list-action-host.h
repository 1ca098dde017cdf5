#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DocumentSchema;
class QKFolvaraLibrary;

// What the document list's actions need of the list that runs them: its library, its documents
// and the few interface hooks (the window, questions, alerts). The list controller is the real
// host; tests use a small one of their own, so that every action runs headless. Main thread.
class QKDocumentListActionHost
{
public:
    using Documents = std::vector<std::shared_ptr<DocumentSchema>>;

    virtual ~QKDocumentListActionHost() = default;

    // The list's library, or none.
    virtual std::shared_ptr<QKFolvaraLibrary> library() const = 0;
    // The selected documents in the list's order (empty when anything else is selected).
    virtual Documents selectedDocuments() const = 0;
    // The listed documents in display order.
    virtual Documents arrangedDocuments() const = 0;
    // Replaces the selection and brings the first selected row into view.
    virtual void selectDocuments(const Documents &documents) = 0;
    // The window of the list's view; none while the list is not in a window.
    virtual QObject *window() const = 0;
    // Commits a value still being typed in the window's fields.
    virtual void endEditing() { }
    // A question as a sheet on the window: `buttons` in order, the first the default. `answer`
    // gets the index of the button chosen, once; never when the question cannot be shown.
    virtual void ask(const QString &title, const QString &message, const QStringList &buttons,
                     std::function<void(int chosen)> answer)
        = 0;
    // A message with one button, modal for the application.
    virtual void inform(const QString &title, const QString &message) = 0;

    // The selection when there is one, else every listed document.
    Documents activeRecords() const
    {
        Documents selected = selectedDocuments();
        return selected.empty() ? arrangedDocuments() : selected;
    }
};
