#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The per-item flags and recognition results of one import operation.
struct ImportContext
{
    // The item's URL is not a file URL.
    bool isRemoteURL = false;
    // Recognised values may be written; cleared when an existing document is updated.
    bool needsValuesFromFeatures = true;
    // The tags of the file and then of its folder.
    std::optional<QStringList> tagNames;
    // The file's comment.
    std::optional<QString> notes;
    // The document's values came from an e-invoice: the text's recognised values do not
    // replace them, and a credit note stays one.
    bool filledFromEInvoice = false;
    bool eInvoiceCredit = false;
    // What the feature-recognition script returned.
    std::optional<QVariantMap> features;
};
