#pragma once

#include "Libs/PDF/smart-found.h"

// The texts of a page's items in order.
inline QStringList texts(const SmartFoundPage &page)
{
    QStringList result;
    for (const SmartFoundItem &item : page.items.value_or(QList<SmartFoundItem>()))
        result.append(item.text.value_or(QString()));
    return result;
}

// An item's box; empty when it has none.
inline QRectF rectOf(const SmartFoundItem &item)
{
    return item.box ? item.box->toRect().value_or(QRectF()) : QRectF();
}
