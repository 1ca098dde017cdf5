#pragma once

#include "Libs/UI/Views/qk-text-field.h"

#include <QValidator>

// Accepts the empty text and valid IBANs (in any case, with blanks); anything else is
// Intermediate, which keeps the field from finishing its edit.
class QKIBANValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
    static bool isValidEntry(const QString &text);
};

// An IBAN field that stays in editing while its text is not a valid IBAN, and says why: the
// field is marked, its tool tip and errorText() carry the reason, and invalidEntry() is
// emitted. Its placeholder comes back when editing ends (others may show another meanwhile).
// Main thread only.
class QKIBANTextField : public QKTextField
{
    Q_OBJECT
public:
    explicit QKIBANTextField(QWidget *parent = nullptr);

    const QString &errorText() const { return m_errorText; }

Q_SIGNALS:
    void invalidEntry(const QString &message);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // False (and the reason shown) when the text is not acceptable.
    bool checkEntry();

    QString m_oldPlaceholder;
    QString m_errorText;
};
