/*
 * Shows a document's debug text in a read-only, unwrapped, fixed-pitch box. Attaching a document
 * registers one observer for each key of vqInfoDebugTextKeys() and fills the box; a change of such
 * a key builds the whole text anew. Detaching removes the observers by their stored ids and
 * empties the box.
 */
#include "SidebarRight/Props/Views/qk-info-debug.h"

#include "Database/Schema/document-schema.h"
#include "SidebarRight/Props/info-debug-text.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString QKInfoDebug::info() const
{
    return vqInfoDebugText(document().get());
}

void QKInfoDebug::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(caption(QStringLiteral("Debug")));
    m_textView = new QPlainTextEdit(view);
    m_textView->setObjectName(QStringLiteral("debugTextView"));
    m_textView->setReadOnly(true);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setFixedHeight(320);
    column->addWidget(m_textView);
}

void QKInfoDebug::addRepresentedObjectObservers()
{
    // Asking for the view first gets buildView() run, so that refresh() finds m_textView.
    view();
    const auto shown = document();
    if (!shown)
        return;
    QPointer<QKInfoDebug> self(this);
    for (const QString &key : vqInfoDebugTextKeys())
        m_observers.append(shown->addObserver(key, [self](const auto &) {
            if (self)
                self->refresh();
        }));
    refresh();
}

void QKInfoDebug::removeRepresentedObjectObservers()
{
    // The ids mean something only to the document that issued them, so this has to run while
    // document() still answers that one.
    if (const auto shown = document()) {
        for (quint64 id : std::as_const(m_observers))
            shown->removeObserver(id);
    }
    m_observers.clear();
    if (m_textView)
        m_textView->clear();
}

void QKInfoDebug::refresh()
{
    if (m_textView)
        m_textView->setPlainText(info());
}
