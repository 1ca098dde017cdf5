#pragma once

#include "Libs/UI/Views/qk-text-view.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QPointer>
#include <optional>

// The notes text view: the row that holds it grows with the text (relaid after every layout,
// text change and selection change). It carries the focus-area tag 200.
class QKInfoNotesTextView : public QKTextView
{
    Q_OBJECT
public:
    explicit QKInfoNotesTextView(QWidget *parent = nullptr);

    // The row's height for the text now: the text's height plus 8, at least 41, plus the
    // caption and insets (36) and 8.
    int rowHeight() const;
    // Gives `row` that height.
    void growRow(QWidget *row) const;

Q_SIGNALS:
    void rowHeightMayHaveChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// The notes row: a multi-line text written to the document when editing ends.
class QKInfoNotes : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-notes"); }
    QKInfoNotesTextView *textView() const { return m_textView; }

    // Writes the text into the document (what leaving the field does).
    void commitText();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showStoredText();

    QPointer<QKInfoNotesTextView> m_textView;
    std::optional<quint64> m_observer;
};
