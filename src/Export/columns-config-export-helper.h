#pragma once

#include "Platform/Foundation/decimal.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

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
    // The same with the rates given; with `keys`, only those entries are made (an export asks
    // for its visible columns only, so hidden ones cost nothing).
    static QVariantMap valuesFor(const DocumentSchema &document, bool sign,
                                 const QList<platform::Decimal> &taxRates,
                                 const QStringList *keys = nullptr);
    // The values of the columns `ids` in their order (an invalid QVariant where the document has
    // none), for many documents: the ids are looked up once, not per document.
    class Reader
    {
    public:
        Reader(const QStringList &ids, const QList<platform::Decimal> &taxRates);
        QVariantList values(const DocumentSchema &document, bool sign) const;

    private:
        struct Column
        {
            int getter = -1; // into the table of keys
            std::optional<platform::Decimal> rate; // a per-rate column
        };
        std::vector<Column> m_columns;
    };

    // The rates of the library that holds the document; empty without one.
    static QList<platform::Decimal> taxRatesOfLibraryOf(const DocumentSchema &document);
};
