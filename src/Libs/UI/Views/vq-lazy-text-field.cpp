/*
 * Keeps a plain-text editor as high as its wrapped lines and commits its text when editing ends.
 * Gaining focus stores the text in m_originalText; losing it compares the present text with that
 * copy and calls the owner only on a difference. Text changes, resizes and a new line limit all
 * lead to updateHeight(), which sets the fixed height that sizeHint() then reports.
 */
#include "Libs/UI/Views/vq-lazy-text-field.h"

#include "Libs/Extensions/localization.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

VqLazyTextField::VqLazyTextField(const QString &placeholder, const QString &text, Commit onCommit,
                                 QWidget *parent)
    : QPlainTextEdit(parent), m_onCommit(std::move(onCommit))
{
    setPlaceholderText(vqLocalized(placeholder));
    setAccessibleName(vqLocalized(placeholder));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(3);
    // Set before the connection below, so the initial text is not reported through textEdited().
    setPlainText(text);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        Q_EMIT textEdited(toPlainText());
    });
    updateHeight();
}

void VqLazyTextField::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    // Blocking the signals keeps the owner's own text from coming back as textEdited(). It also
    // silences the handler that adjusts the height, hence the explicit updateHeight() below.
    const QSignalBlocker blocker(this);
    setPlainText(text);
    if (m_isFocused)
        m_originalText = text;
    updateHeight();
}

void VqLazyTextField::setMaximumLines(int lines)
{
    m_maximumLines = std::max(0, lines);
    updateHeight();
}

void VqLazyTextField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // Still set when focus returns from a popup; the copy from the start of editing must survive,
    // or changes typed before the popup would not be committed.
    if (m_isFocused)
        return;
    m_isFocused = true;
    m_originalText = toPlainText();
}

void VqLazyTextField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu or a popup taking the keyboard for a moment does not end the editing.
    if (event->reason() == Qt::PopupFocusReason || !m_isFocused)
        return;
    // Must run before the flag is cleared, since commitPendingEdit() does nothing for an unfocused
    // field.
    commitPendingEdit();
    m_isFocused = false;
}

void VqLazyTextField::commitPendingEdit()
{
    if (!m_isFocused)
        return;
    const QString now = toPlainText();
    if (now == m_originalText)
        return;
    // Updated before the callback, so that losing focus after an explicit commit does not commit
    // the same text again.
    m_originalText = now;
    if (m_onCommit)
        m_onCommit(now);
}

void VqLazyTextField::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers() == Qt::NoModifier) {
        // Losing the focus leads to focusOutEvent(), which commits.
        clearFocus();
        return;
    }
    if (isReturn) {
        // Ctrl+Return belongs to the window's default button.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void VqLazyTextField::insertFromMimeData(const QMimeData *source)
{
    // A pasted line break would never be typed either.
    QString text = source->text();
    // A Windows line end becomes a single space: "a\r\nb" turns into "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    insertPlainText(text);
}

void VqLazyTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the text into a different number of lines.
    updateHeight();
}

int VqLazyTextField::heightForLines(int lines) const
{
    const int frame = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    // With a frame of 1, no contents margins, a document margin of 3 and a line spacing of 16,
    // three lines need 2 + 6 + 48 = 56.
    return frame + static_cast<int>(2 * document()->documentMargin())
        + std::max(1, lines) * fontMetrics().lineSpacing();
}

void VqLazyTextField::updateHeight()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    if (m_maximumLines > 0)
        lines = std::min(lines, m_maximumLines);
    const int height = heightForLines(lines);
    // Setting the height causes another resizeEvent(), which calls this method again; the test
    // ends that cycle.
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize VqLazyTextField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize VqLazyTextField::minimumSizeHint() const
{
    return {60, heightForLines(1)};
}
