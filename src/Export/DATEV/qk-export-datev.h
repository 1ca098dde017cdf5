#pragma once

#include "Database/Schema/tax-detail.h"
#include "Platform/Foundation/decimal.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;

// The DATEV package of an export: one ZIP archive holding, per document, its PDF and a ledger
// XML file with its booking lines, and the index "document.xml" listing them, all at the
// archive's top. Built on the resources "DATEV-Docs-Template" and "DATEV-Ledger-Template".
// Main thread (the documents' context).
class QKExportDATEV
{
public:
    // Writes the package to `target` (a file URL or a path text). Documents without a gross
    // amount, with a zero one, without a date or without a stored file are left out (logged).
    // A missing template or a file that cannot be copied or written fails the whole package:
    // no archive is made, the error is logged and shown, and false returned; nothing is then
    // listed without its file. The work folder is removed in every case.
    static bool
    exportDATEVForPositions(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                            const QVariant &target);

    // One booking line: "accountsReceivableLedger" for a credit document, else
    // "accountsPayableLedger", with date, amount, tax (when given), currency, invoice id (12
    // characters at most), IBAN and the contact's title (50 at most) when not empty.
    static QDomElement legderElementFromDoc(QDomDocument &xml, const DocumentSchema &document,
                                            const platform::Decimal &amount,
                                            const std::optional<platform::Decimal> &tax,
                                            const QString &invoiceID);

    struct BookingLine
    {
        platform::Decimal amount;
        std::optional<platform::Decimal> taxRate;
        bool operator==(const BookingLine &) const = default;
    };
    // The gross amount split by the tax details: per detail with a non-zero amount and rate
    // the gross that carries it (amount × (100 + rate) ÷ rate, two decimals), never more than
    // what remains and taking a rest below 0.05; what is left at the end as one line without
    // a rate. Decimal arithmetic throughout.
    static QList<BookingLine> bookingLines(const platform::Decimal &gross,
                                           const std::vector<TaxDetail> &details);

    // The first run of at most 12 of the characters A–Z, a–z, 0–9, $ & % * + - / in the first
    // non-empty of reference, title and uid; none when there is none.
    static std::optional<QString> invoiceId(const DocumentSchema &document);
};

// The path of a file URL, or the text itself; none for anything else.
std::optional<QString> QKPathFromURLOrString(const QVariant &value);
