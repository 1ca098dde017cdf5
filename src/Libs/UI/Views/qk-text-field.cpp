/*
 * Tells a weakly held delegate about each focus change of a line edit, once before and once after
 * the base class handles the event. When focus leaves, the text is first rewritten through the
 * binding's transformer, so both the delegate and the base class already see the normal form.
 */
#include "Libs/UI/Views/qk-text-field.h"

#include "Platform/AppKit/binding-adaptor.h"
#include "Platform/Foundation/qeb-log.h"

QKTextField::QKTextField(QWidget *parent) : QLineEdit(parent) { }

QKTextFieldDelegate *QKTextField::responderDelegate() const
{
    // The result is null for a destroyed delegate as well as for a QObject that does not derive
    // from QKTextFieldDelegate, so callers must test it.
    return dynamic_cast<QKTextFieldDelegate *>(m_delegate.data());
}

void QKTextField::normalizeText()
{
    const platform::BindingAdaptor *binding = platform::BindingAdaptor::bindingOf(this);
    if (!binding || !binding->options().transformer)
        return;
    const auto &transformer = binding->options().transformer;
    if (!transformer->allowsReverseTransformation() || text().trimmed().isEmpty())
        return;
    try {
        const QVariant read = transformer->reverseTransformedValue(text());
        if (!read.isValid() || read.isNull())
            return;
        setText(transformer->transformedValue(read).toString());
    } catch (const std::exception &error) {
        platform::QebLog::sharedObject().logFatal(__FILE__, __func__, __LINE__, std::nullopt,
                                                  QString::fromUtf8(error.what()));
    }
}

void QKTextField::focusInEvent(QFocusEvent *event)
{
    if (QKTextFieldDelegate *delegate = responderDelegate())
        delegate->textFieldWillBecomeFirstResponder(this);
    QLineEdit::focusInEvent(event);
    // The delegate is looked up again because the calls above may have destroyed or replaced it.
    if (QKTextFieldDelegate *delegate = responderDelegate())
        delegate->textFieldDidBecomeFirstResponder(this);
}

void QKTextField::focusOutEvent(QFocusEvent *event)
{
    normalizeText();
    if (QKTextFieldDelegate *delegate = responderDelegate())
        delegate->textFieldWillResignFirstResponder(this);
    QLineEdit::focusOutEvent(event);
    if (QKTextFieldDelegate *delegate = responderDelegate())
        delegate->textFieldDidResignFirstResponder(this);
}
