/*
 * Shows a document's notes in a text view whose row grows with the text, and stores the text when
 * the view loses the focus. Changes of text, cursor, selection and size all end in one signal, on
 * which the row gets the height its text needs. Observing a document fills the view and follows
 * later changes of its notes, except while the user is in the field. commitText() is the way back,
 * run by the event filter on focus-out.
 */
#include "SidebarRight/Props/Views/qk-info-notes.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/app-style.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QVBoxLayout>

namespace {

// The text view's least height, and what the row adds around it: caption and insets, margin.
constexpr int minimumTextHeight = 41;
constexpr int rowChrome = 36;
constexpr int rowMargin = 8;

} // namespace

QKInfoNotesTextView::QKInfoNotesTextView(QWidget *parent) : QKTextView(parent)
{
    setTag(200);
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row decides the height; a scroll area's own minimum would not fit an empty row.
    setMinimumHeight(minimumTextHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTextEdit::textChanged, this, &QKInfoNotesTextView::rowHeightMayHaveChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this,
            &QKInfoNotesTextView::rowHeightMayHaveChanged);
    connect(this, &QTextEdit::selectionChanged, this,
            &QKInfoNotesTextView::rowHeightMayHaveChanged);
}

// Lays the text out at the viewport's present width first, because the wrapped height depends on
// it. A text 20 high gives 28, raised to 41, so the row is 41 + 36 + 8 = 85; a text 100 high gives
// 108 + 36 + 8 = 152.
int QKInfoNotesTextView::rowHeight() const
{
    QTextDocument *text = document();
    text->setTextWidth(viewport()->width());
    const int used = int(std::ceil(text->documentLayout()->documentSize().height())) + 8;
    return std::max(used, minimumTextHeight) + rowChrome + rowMargin;
}

void QKInfoNotesTextView::growRow(QWidget *row) const
{
    if (!row)
        return;
    const int height = rowHeight();
    // A new height can resize the text view, which signals again; an unchanged height ends the
    // round here.
    if (row->minimumHeight() != height || row->maximumHeight() != height)
        row->setFixedHeight(height);
}

void QKInfoNotesTextView::resizeEvent(QResizeEvent *event)
{
    QKTextView::resizeEvent(event);
    Q_EMIT rowHeightMayHaveChanged();
}

void QKInfoNotes::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(caption(vqLocalized(QStringLiteral("info.notes"), QStringLiteral("Notes"))));
    m_textView = new QKInfoNotesTextView(view);
    m_textView->setObjectName(QStringLiteral("notesTextView"));
    AppStyle::showReadOnlyLikeLineEdits(m_textView);
    m_textView->installEventFilter(this);
    column->addWidget(m_textView, 1);
    connect(m_textView, &QKInfoNotesTextView::rowHeightMayHaveChanged, this,
            [this] { m_textView->growRow(this->view()); });
    m_textView->growRow(view);
}

void QKInfoNotes::addRepresentedObjectObservers()
{
    // Called for its effect: m_textView, set in buildView(), must exist before the lines below use
    // it.
    view();
    const auto shown = document();
    if (!shown)
        return;
    m_textView->setReadOnly(shown->vqIsLocked());
    showStoredText();
    QPointer<QKInfoNotes> self(this);
    m_observer = shown->addObserver(QStringLiteral("notes"), [self](const auto &) {
        // With the focus in the view its text may be ahead of the document, and a reload would
        // drop what was typed but not yet stored.
        if (self && self->m_textView && !self->m_textView->hasFocus())
            self->showStoredText();
    });
}

void QKInfoNotes::removeRepresentedObjectObservers()
{
    if (const auto shown = document(); shown && m_observer)
        shown->removeObserver(*m_observer);
    m_observer.reset();
    if (m_textView)
        m_textView->clear();
}

void QKInfoNotes::showStoredText()
{
    const auto shown = document();
    const QString stored = shown ? shown->notes().value_or(QString()) : QString();
    // setPlainText() resets the cursor and the undo history, so an equal text is left alone.
    if (m_textView->toPlainText() != stored)
        m_textView->setPlainText(stored);
}

void QKInfoNotes::commitText()
{
    const auto shown = document();
    if (!shown || shown->vqIsLocked() || !m_textView)
        return;
    const QString text = m_textView->toPlainText();
    // An emptied text is stored as no value, not as an empty string.
    const std::optional<QString> value
        = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (shown->notes() != value)
        shown->setNotes(value);
}

bool QKInfoNotes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView && event->type() == QEvent::FocusOut)
        commitText();
    return QKInfoField::eventFilter(watched, event);
}
