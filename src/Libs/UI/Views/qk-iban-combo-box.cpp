/*
 * An editable combo box checked by QKIBANValidator; typed text is not added to its list.
 */
#include "Libs/UI/Views/qk-iban-combo-box.h"

#include "Libs/UI/Views/qk-iban-text-field.h"

#include <QLineEdit>

QKIBANComboBox::QKIBANComboBox(QWidget *parent) : QComboBox(parent)
{
    // Comes first because a combo box takes a validator only while it has a line edit.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setValidator(new QKIBANValidator(this));
}
