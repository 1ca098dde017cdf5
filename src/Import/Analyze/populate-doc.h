#pragma once

#include <QVariantMap>

class DocumentSchema;

// Writes what a recognition script found into a document: its text with the text fingerprint
// and the recognition flag, and, unless `skipValues` is set, title, date, gross, tax with its
// details, IBAN and currency. The library's settings decide whether a recognised title
// ("sFeatureIdentifier") and currency ("sFeatureCurrency") are taken; without the currency
// setting the library's currency is written. `info` holds the script's result by key ("text",
// "ocr", "title", "date" as a day number, "gross", "tax", "taxRate", "taxes" as
// [[percent, amount], ...], "iban", "currency", "credit" true for an invoice by which its
// receiver gets money); a value of another kind counts as missing.
// An e-invoice's currency is the invoice's own statement, not a recognition: it is taken
// whatever the currency setting says, so that its amounts never stand under another currency.
// Runs on the queue of the document's context; throws nothing.
enum class PopulateSource { recognition, eInvoice };
void populateDoc(const QVariantMap &info, DocumentSchema &doc, bool skipValues,
                 PopulateSource source = PopulateSource::recognition);
