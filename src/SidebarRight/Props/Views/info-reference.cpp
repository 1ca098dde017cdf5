/*
 * Shows the document's reference in a bound text field and sets its placeholder from the library's
 * next number. The placeholder is renewed each time a represented object is set, not when the
 * number changes later.
 */
#include "SidebarRight/Props/Views/info-reference.h"

#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/qk-text-field.h"

#include <QVBoxLayout>

QString vqReferencePlaceholder(const QString &nextNumber)
{
    return vqLocalizedFormat(QStringLiteral("%@ (will be set on confirm)"), {nextNumber});
}

void InfoReference::buildView(QWidget *view, QVBoxLayout *column)
{
    column->addWidget(
        caption(vqLocalized(QStringLiteral("info.reference"), QStringLiteral("Reference"))));
    m_textField = new QKTextField(view);
    m_textField->setObjectName(QStringLiteral("referenceTextField"));
    column->addWidget(m_textField);
}

void InfoReference::setRepresentedObject(const QVariant &value)
{
    // The base takes the value first, so that document() below answers for the new object.
    QKInfoField::setRepresentedObject(value);
    view();
    if (!document()) {
        // Binding again without a document detaches the field from the earlier one.
        bindTextField(m_textField, QStringLiteral("reference"));
        m_textField->setPlaceholderText(QString());
        return;
    }
    const auto owner = library();
    // Without a library the number is empty, but the rest of the text still shows.
    m_textField->setPlaceholderText(
        vqReferencePlaceholder(owner ? owner->nextReferenceNumber() : QString()));
}

void InfoReference::addRepresentedObjectObservers()
{
    view();
    bindTextField(m_textField, QStringLiteral("reference"));
}
