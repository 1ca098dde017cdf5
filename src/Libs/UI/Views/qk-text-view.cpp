/*
 * Sets up two multi-line editors that leave Tab to focus movement, the first of them also with the
 * system font and its own margins.
 */
#include "Libs/UI/Views/qk-text-view.h"

#include <QFontDatabase>

QKTextView::QKTextView(QWidget *parent) : QTextEdit(parent)
{
    setTabChangesFocus(true);
    // Formatted text that is pasted loses its formatting.
    setAcceptRichText(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // No inset beside the text, two pixels above it.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 2, 0, 0);
}

QKTextEditorField::QKTextEditorField(QWidget *parent) : QTextEdit(parent)
{
    setTabChangesFocus(true);
    setAcceptRichText(false);
}
