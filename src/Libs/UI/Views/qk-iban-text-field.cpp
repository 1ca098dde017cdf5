/*
 * Checks IBAN entries and holds the focus in a field until its text passes. The validator and the
 * field share isValidEntry(), so both judge alike. Losing focus or pressing Return runs
 * checkEntry(), which records and shows the error; a later edit that passes clears it.
 */
#include "Libs/UI/Views/qk-iban-text-field.h"

#include "Cocoa/qk-transformer-services.h"
#include "Platform/Foundation/localized-strings.h"
#include "Platform/Foundation/string-format.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolTip>

// Never returns Invalid, so a partly typed IBAN can still be entered.
QValidator::State QKIBANValidator::validate(QString &input, int &) const
{
    return isValidEntry(input) ? Acceptable : Intermediate;
}

bool QKIBANValidator::isValidEntry(const QString &text)
{
    QString iban = text.toUpper();
    iban.remove(QLatin1Char(' '));
    if (iban.isEmpty())
        return true;
    // The service gets the text in upper case without blanks. When there is no service, the entry
    // is accepted.
    const auto services = transformerServices().get();
    return !services || services->validateIBAN(iban);
}

QKIBANTextField::QKIBANTextField(QWidget *parent) : QKTextField(parent)
{
    setValidator(new QKIBANValidator(this));
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_errorText.isEmpty() && QKIBANValidator::isValidEntry(text())) {
            m_errorText.clear();
            setToolTip(QString());
            setStyleSheet(QString());
        }
    });
}

bool QKIBANTextField::checkEntry()
{
    if (QKIBANValidator::isValidEntry(text()))
        return true;
    m_errorText = platform::formatString(
        platform::LocalizedStrings::main().localizedString(QStringLiteral("iban.invalid")),
        {text()}, QLocale());
    setToolTip(m_errorText);
    setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d0021b; border-radius: 3px; }"));
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), m_errorText, this);
    Q_EMIT invalidEntry(m_errorText);
    return false;
}

void QKIBANTextField::focusInEvent(QFocusEvent *event)
{
    // When focus returns after a failed check, the error is still set, so the placeholder saved at
    // the start is kept.
    if (m_errorText.isEmpty())
        m_oldPlaceholder = placeholderText();
    QKTextField::focusInEvent(event);
}

void QKIBANTextField::focusOutEvent(QFocusEvent *event)
{
    // Goes straight to QLineEdit, leaving out QKTextField's own focus-out handling while the edit
    // continues.
    if (!checkEntry()) {
        // Still editing: the focus comes back once the focus change is over.
        QLineEdit::focusOutEvent(event);
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    QKTextField::focusOutEvent(event);
    setPlaceholderText(m_oldPlaceholder);
}

void QKIBANTextField::keyPressEvent(QKeyEvent *event)
{
    // Shows the reason first; the base then gets the key, and the validator keeps invalid text
    // from finishing the edit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        checkEntry();
    QKTextField::keyPressEvent(event);
}
