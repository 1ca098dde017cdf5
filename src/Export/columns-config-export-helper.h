#pragma once

#include "Platform/Foundation/decimal.h"

#include <QList>
#include <QVariantMap>

class DocumentSchema;

// The values of one document for every column id of the column configuration: texts, decimal
// numbers (platform::Decimal) and, for "paid", a date. With `sign` the amounts carry the
// document's direction (negated unless it is a credit). Called on the document's context queue.
class ColumnsConfigExportHelper
{
public:
    // The per-rate values follow the rates of the document's own library, the library that is
    // exported, not whichever library is current.
    static QVariantMap valuesFor(const DocumentSchema &document, bool sign);
    // The same with the rates given.
    static QVariantMap valuesFor(const DocumentSchema &document, bool sign,
                                 const QList<platform::Decimal> &taxRates);
};
