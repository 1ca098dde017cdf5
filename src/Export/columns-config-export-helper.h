#pragma once

#include "Platform/Foundation/decimal.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>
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
    // none), for many documents of one library: the ids and the library's currency are looked
    // up once, not per document.
    class Reader
    {
    public:
        Reader(const QStringList &ids, const QList<platform::Decimal> &taxRates,
               const QString &defaultCurrency);
        QVariantList values(const DocumentSchema &document, bool sign) const;

    private:
        struct Column
        {
            int getter = -1; // into the table of keys
            std::optional<platform::Decimal> rate; // a per-rate column
        };
        std::vector<Column> m_columns;
        QString m_defaultCurrency;
    };

    // How many of the documents need a conversion into `defaultCurrency` for one of the
    // columns `ids` and have none: receipts in another currency without a converted amount
    // (column "amount") or without an exchange rate (columns "netNorm", "taxNorm"). Their
    // cells stay empty; the user is told how many there are (lackingConversionNote).
    static int rowsLackingConversion(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                                     const QStringList &ids, const QString &defaultCurrency);
    // The note for that many rows; empty for none.
    static QString lackingConversionNote(int rows, const QString &defaultCurrency);

    // The rates of the library that holds the document; empty without one.
    static QList<platform::Decimal> taxRatesOfLibraryOf(const DocumentSchema &document);
};
