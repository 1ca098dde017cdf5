#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <functional>

// A text field that grows with its wrapped text and hands the text to its owner only when
// editing ends, so that a record is not saved on every keystroke. textEdited() follows every
// keystroke; onCommit runs once when the field loses focus with a text that differs from the
// one it had when it gained focus (typing and then restoring the old text commits nothing).
// Return ends editing; a line break is never typed. Main thread.
class VqLazyTextField : public QPlainTextEdit
{
    Q_OBJECT
public:
    using Commit = std::function<void(const QString &text)>;

    // `placeholder` is a localisation key.
    VqLazyTextField(const QString &placeholder, const QString &text, Commit onCommit,
                    QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Sets the text without committing it (also while focused: the next commit compares
    // against what the owner set).
    void setText(const QString &text);
    bool isFocused() const { return m_isFocused; }
    const QString &originalText() const { return m_originalText; }
    // Commits a changed text now, as losing the focus would (a closing panel calls it, since
    // a hidden window's field is not always told that it lost the focus).
    void commitPendingEdit();
    // The most lines shown before the field scrolls; 0 for no limit.
    void setMaximumLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textEdited(const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHeight();
    int heightForLines(int lines) const;

    Commit m_onCommit;
    QString m_originalText;
    bool m_isFocused = false;
    int m_maximumLines = 0;
};
