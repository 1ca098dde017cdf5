#pragma once

#include <QLineEdit>
#include <QPointer>

class QKTextField;

// Told when a field gains and loses the focus; every operation is optional.
class QKTextFieldDelegate
{
public:
    virtual ~QKTextFieldDelegate() = default;
    virtual void textFieldWillBecomeFirstResponder(QKTextField *) { }
    virtual void textFieldDidBecomeFirstResponder(QKTextField *) { }
    virtual void textFieldWillResignFirstResponder(QKTextField *) { }
    virtual void textFieldDidResignFirstResponder(QKTextField *) { }
};

// A text field that reports focus changes to its responder delegate and, when editing ends,
// writes its text in the normal form of its binding's transformer ("1234,5" becomes
// "1,234.50"). Text that the transformer cannot read stays as typed, for the binding to
// refuse. Main thread only.
class QKTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit QKTextField(QWidget *parent = nullptr);

    // Held weakly: a QObject that also derives from QKTextFieldDelegate.
    void setResponderDelegate(QObject *delegate) { m_delegate = delegate; }
    QKTextFieldDelegate *responderDelegate() const;

    // The normal form of the text now.
    void normalizeText();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPointer<QObject> m_delegate;
};
