/*
 * Shows the document's title in a text field bound to the "title" key, while the highlights of the
 * same field follow a different key, "ident".
 */
#include "SidebarRight/Props/Views/qk-info-title.h"

#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/qk-text-field.h"

#include <QVBoxLayout>

void QKInfoTitle::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(caption(vqLocalized(QStringLiteral("info.title"), QStringLiteral("Title"))));
    m_textField = new QKTextField(view);
    m_textField->setObjectName(QStringLiteral("titleTextField"));
    column->addWidget(m_textField);
}

void QKInfoTitle::addRepresentedObjectObservers()
{
    view();
    // The binding is asked for even without a document, the highlights only with one.
    bindTextField(m_textField, QStringLiteral("title"));
    if (document())
        observeValueHighlights(m_textField, QStringLiteral("ident"),
                               ValueHighlightRule::keepWithoutDefault);
}

void QKInfoTitle::removeRepresentedObjectObservers()
{
    stopObservingValueHighlights();
}
