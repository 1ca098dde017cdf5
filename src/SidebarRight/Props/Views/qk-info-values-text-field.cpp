/*
 * Keeps a currency label over the trailing end of a right-aligned line edit, whose text margin has
 * the label's width so that the amount ends before it.
 */
#include "SidebarRight/Props/Views/qk-info-values-text-field.h"

#include "SidebarRight/Props/gross-field-rules.h"

#include <QResizeEvent>

QKInfoValuesTextField::QKInfoValuesTextField(QWidget *parent) : QLineEdit(parent)
{
    setTextMargins(0, 0, grossfield::currencyButtonWidth, 0);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_currency = new QLabel(this);
    m_currency->setObjectName(QStringLiteral("currencyLabel"));
    m_currency->setAlignment(Qt::AlignCenter);
}

QRect QKInfoValuesTextField::trailingRect() const
{
    // In a field 200 wide with a trailing part of 48, this starts at x = 152.
    return QRect(width() - grossfield::currencyButtonWidth, 0, grossfield::currencyButtonWidth,
                 height());
}

void QKInfoValuesTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    m_currency->setGeometry(trailingRect());
}
