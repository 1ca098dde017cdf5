#pragma once

#include <QTextEdit>

// A multi-line text view in which Tab and Backtab move the focus instead of inserting a tab,
// the text sits 2 pixels lower, and which carries a settable tag. Main thread only.
class QKTextView : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
public:
    explicit QKTextView(QWidget *parent = nullptr);

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

private:
    qint64 m_tag = 0;
};

// A multi-line field: Return starts a new line instead of ending the edit.
class QKTextEditorField : public QTextEdit
{
    Q_OBJECT
public:
    explicit QKTextEditorField(QWidget *parent = nullptr);
};
