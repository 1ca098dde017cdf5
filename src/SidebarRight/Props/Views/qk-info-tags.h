#pragma once

#include "Platform/AppKit/token-field.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QLineEdit>
#include <QPointer>

class DocumentSchema;

// The tags row of the info panel: the document's tags as chips, and a line for a new tag,
// completed from the live tags of the document's own library. Return adds the typed title
// (an exact title match, else a new tag); removing a chip removes the tag. 77 points high
// while empty, growing with the lines of chips. Main thread.
class QKInfoTags : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-tags"); }

    platform::TokenField *tokenField() const { return m_tokens; }
    QLineEdit *entryField() const { return m_entry; }
    // The completions offered for what is typed (kept as the last request's matches).
    QStringList completionsFor(const QString &substring);
    // Adds the tag titled `title` to the document.
    void addTag(const QString &title);
    void updateHeight();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    void showTags();
    void writeTokens();

    QPointer<platform::TokenField> m_tokens;
    QPointer<QLineEdit> m_entry;
    QStringList m_matches;
    bool m_showing = false;
};
