#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Platform/AppKit/token-field.h"
#include "SidebarRight/Props/Views/info-field-support.h"

#include <QLineEdit>
#include <QPointer>

class DocumentSchema;

// The tags row of the info panel: the document's tags as chips, and a line for a new tag,
// completed from the live tags of the document's own library. Return adds the typed title
// (an exact title match, else a new tag); removing a chip removes the tag. 77 points high
// while empty, growing with the lines of chips. Main thread.
class QKInfoTags : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit QKInfoTags(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                        QObject *parent = nullptr);
    ~QKInfoTags() override;

    platform::TokenField *tokenField() const { return m_tokens; }
    QLineEdit *entryField() const { return m_entry; }
    // The completions offered for what is typed (kept as the last request's matches).
    QStringList completionsFor(const QString &substring);
    // Adds the tag titled `title` to the document.
    void addTag(const QString &title);
    void updateHeight();

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    std::shared_ptr<DocumentSchema> document() const;
    void showTags();
    void writeTokens();

    QPointer<platform::TokenField> m_tokens;
    QPointer<QLineEdit> m_entry;
    QStringList m_matches;
    bool m_showing = false;
    DocumentKeyObservers m_observers;
};
