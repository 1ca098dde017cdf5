#pragma once

#include "Platform/Foundation/decimal.h"

#include <QList>
#include <QMap>
#include <QString>

class DocumentSchema;

// The rules of the tax values field that hold without its widgets: one row per configured
// rate of the library and per other rate the document has an amount of, each amount stored as
// the document's tax detail of that rate.
namespace taxfield {

constexpr qsizetype maxRows = 100;
// The field's own part above and below its rows.
constexpr int baseHeight = 63;

// The rate button's title: the rate's plain decimal text, a thin space and "%" ("19 %").
QString rateTitle(const platform::Decimal &rate);

// The rates the field shows a row for: the library's configured rates and every further rate
// of the document's tax details (found by recognition or typed under an earlier setting), by
// ascending rate, so that no stored tax is hidden.
QList<platform::Decimal> shownRates(const QList<platform::Decimal> &configured,
                                    const DocumentSchema &document);

// The rows built for `rateCount` rates (at most maxRows), and the field's height for them.
qsizetype rowCount(qsizetype rateCount);
int fieldHeight(int rowHeight, qsizetype rateCount);

// The document's stored amount of each rate, keyed by taxRateKey(); rates without amount are
// absent.
QMap<QString, platform::Decimal> storedAmounts(const DocumentSchema &document,
                                               const QList<platform::Decimal> &rates);

// Writes the shown amounts of every rate into the document (a rate without amount loses its
// detail) and sums the tax. Details of rates no longer configured stay and count. Refused on
// a locked document; answers whether it wrote.
bool writeAmounts(DocumentSchema &document, const QList<platform::Decimal> &rates,
                  const QMap<QString, platform::Decimal> &amounts);

// Makes the whole tax the share of the gross amount at rate `index`, rounded to cents, as the
// only detail. Refused on a locked document, without gross or for an index outside the list.
bool quickSet(DocumentSchema &document, const QList<platform::Decimal> &rates, qsizetype index);

} // namespace taxfield
