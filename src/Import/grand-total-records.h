#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <vector>

// The invoice records of the invoicing application (bundle "com.mediaatelier.GrandTotal3"), as
// its pasteboard type "com.mediaatelier.GrandTotal.interchangeRecords" and its records files
// carry them: a property list holding a list of dictionaries, one per invoice. Each becomes a
// document JSON object for the JSON import, keyed by the invoice's own uid, so that importing
// the same invoices again updates only their dates and amounts.

// The records of property-list bytes (binary or XML); none, with an error logged, when the
// bytes are no property list or it is not a list of dictionaries.
std::optional<QVariantList> grandTotalRecordsFromData(const QByteArray &data);

// A date value as it is, or an ISO 8601 internet date-time text ("2024-03-05T10:00:00Z",
// "2024-03-05T10:00:00+01:00"); none for anything else.
std::optional<QDateTime> grandTotalDate(const QVariant &value);

// The document JSON objects of the records, in order. Records without a "uid" text are left
// out with a warning; none, with the warning "Invalid plist format for GrandTotal import", when
// the records are not a list of dictionaries. With `showAllDuplicates` an invoice that exists
// already gets the duplicate mark even when it was not archived.
std::optional<std::vector<QVariantMap>> grandTotalDocumentObjects(const QVariant &records,
                                                                  bool showAllDuplicates);
