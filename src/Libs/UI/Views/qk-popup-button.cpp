/*
 * Turns "---" items into real separators just before the pop-up list opens.
 */
#include "Libs/UI/Views/qk-popup-button.h"

#include <QStandardItemModel>

QKPopUpButton::QKPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void QKPopUpButton::menuNeedsUpdate()
{
    for (int index = 0; index < count(); ++index) {
        if (itemText(index) == QLatin1String("---")
            && itemData(index, Qt::AccessibleDescriptionRole).toString()
                != QLatin1String("separator")) {
            // One item goes and one comes in at the same index, so the loop neither skips nor
            // repeats a row.
            removeItem(index);
            insertSeparator(index);
        }
    }
}

void QKPopUpButton::showPopup()
{
    menuNeedsUpdate();
    QComboBox::showPopup();
}
