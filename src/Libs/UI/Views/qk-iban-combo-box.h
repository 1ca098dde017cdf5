#pragma once

#include <QComboBox>

// An editable combo box of IBANs with the rules of the IBAN field (qk-iban-text-field.h):
// only the empty text or a valid IBAN finishes an edit. Main thread only.
class QKIBANComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QKIBANComboBox(QWidget *parent = nullptr);
};
